#pragma once
// Which mail sections a caller may see and open. Everything here reads the configuration only.
//
// Sections above the ordinary ones are normally the mail sections of conferences: such a section
// belongs to its conferences' members (and the sysop). A lower-case kind letter hides a section
// from callers below the assistant sysop's level.
#include <bitset>
#include <string>
#include <string_view>

#include "node/config.h"

namespace zq::messages {

struct CallerAccess {
    int level = 1;
    std::bitset<core::kConferenceCount> conferences;   // bit k - 1: member of conference k
};

// A name that is empty, "NONE" or "none" marks a section not in use.
bool section_in_use(std::string_view name);

// Accessors by section number 1..80 (anything else gives the empty answer).
std::string_view section_name(const core::BbsConfig& config, int section);
int section_min_level(const core::BbsConfig& config, int section);
char section_kind(const core::BbsConfig& config, int section);   // upper case

bool is_conference_section(const core::BbsConfig& config, int section);
bool member_of_owning_conference(const core::BbsConfig& config, const CallerAccess& caller, int section);

// A conference section of none of the caller's conferences (unless the caller is the sysop), or a
// hidden section below the assistant sysop's level. The access level is checked separately.
bool section_denied(const core::BbsConfig& config, const CallerAccess& caller, int section);

// Whether the section appears in the caller's list of sections (its access level is not looked at).
bool section_listed(const core::BbsConfig& config, const CallerAccess& caller, int section);

// "%02d: %-32.32s ".
std::string section_list_entry(int section, std::string_view name);

}  // namespace zq::messages
