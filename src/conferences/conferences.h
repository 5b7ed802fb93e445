#pragma once
// Conferences: closed groups of the board, each with a mail section, a directory file and a
// download folder that only its members see (conference_count of them, at most 20). Callers join
// and quit them from the main menu; a private conference is joined through the sysop, who is
// asked in a comment. Membership is kept in the caller's record and saved as soon as it changes.
//
// Text files of the text folder: CONF lists the conferences and is shown before joining or
// quitting; CONF<n> (n without leading zeros) welcomes a caller to conference n.
#include <string_view>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}
namespace zq::core {
struct BbsConfig;
}

namespace zq::conferences {

inline constexpr std::string_view kNotSupportedText = "Conferences are not supported on this BBS";

// False, after saying so, when the board has no conferences.
bool conferences_supported(Node& node, io::CallerDialogue& dialogue);

// The main menu's J and Q.
void join_conference(Node& node, io::CallerDialogue& dialogue);
void quit_conference(Node& node, io::CallerDialogue& dialogue);
void join_conference(Node& node);
void quit_conference(Node& node);

// The conferences that have a mail section, by its name.
void list_conferences(const core::BbsConfig& config, io::CallerDialogue& dialogue);

}  // namespace zq::conferences
