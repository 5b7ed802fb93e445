#pragma once
// Choosing a mail section: the list of sections a caller may use, and the selection that asks for
// a section (or takes the one already set) and opens it.
#include <cstdint>
#include <string_view>

#include "io/caller_dialogue.h"
#include "messages/message_base.h"
#include "messages/section_access.h"
#include "node/config.h"
#include "platform/dos_path.h"

namespace zq::messages {

inline constexpr std::string_view kSectionPrompt = "Section Number ('?' to List, [Enter] to Abort)? ";
inline constexpr std::string_view kLevelTooLowText = "You're Access Level is too Low to Access that Mail Section";
inline constexpr std::string_view kLevelTooLowDirectFormat = "Access Level too Low for Section %d";
inline constexpr std::string_view kSectionLockedFormat = "Section %d is Currently Locked by Another Caller";
inline constexpr std::string_view kUnableToAccessText = "Unable to Access that Section";
inline constexpr std::string_view kSelectAnotherText = "Please Select Another Section, or Depress [Enter] to Abort.";
inline constexpr std::string_view kSectionOpenedFormat = "Section %d: %s";
inline constexpr std::string_view kListHeading = "\r\nMail Sections:";

enum class SelectionForm { Interactive, Direct };

// Everything a selection works with.
struct SectionChooser {
    const core::BbsConfig& config;
    const platform::DosPaths& paths;
    const CallerAccess& caller;
    MessageBase& base;
    io::CallerDialogue& dialogue;
};

// Shows the sections the caller may use, two to a line.
void list_sections(SectionChooser& chooser);

// Interactive: asks for a section and opens it. Direct: opens base.section_number(). True when a
// section file is open afterwards. A refused ordinary section ends the selection; a refused
// section above the ordinary ones asks again.
bool select_section(SectionChooser& chooser, SelectionForm form);

}  // namespace zq::messages
