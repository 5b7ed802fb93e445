#pragma once
// The caller's goodbye: the logoff question, the goodbye text, the record written and the line
// hung up.
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::core {

inline constexpr std::string_view kLogoffHint = "\r\nAnswering with other than \"Y\" or \"N\" returns to BBS:";

// Ends the call unless the caller answers the logoff question with anything but "Y" or "N"
// (the caller then goes back to the main menu). In front-end mode, or with an exit after the
// call requested, the program ends here.
void logoff(Node& node);

// This node's chat status file "CHAT%d" (numbered by the port), as a host path.
std::string chat_file_path(Node& node);

}  // namespace zq::core
