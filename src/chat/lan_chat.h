#pragma once
// LAN chat: callers (and the sysops at their consoles) on the nodes of every machine of the
// board talk in chat areas, the main one and one for each of conferences 1 to 6. Each typed line
// goes to every machine as one datagram; each node shows the lines of its area. Nobody is
// paged: a caller talks with those already in the area.
#include <cstdint>
#include <string>

namespace zq {
struct Node;
}

namespace zq::chat {

// True when LAN chat is allowed and a LAN transport is configured for this machine.
bool lan_chat_available(Node& node);
// The area dialogue, then the conversation.
void lan_select_area(Node& node);
// The conversation in area letter 'A' (main) to 'G' (conference 6): 1 after a conversation, 0
// when the network could not be reached.
int lan_chat_enter(Node& node, char letter);

// The caller's prefix in the area: the first word of the name (at most 7 characters) and "> ".
std::string lan_caller_prefix(const std::string& caller_name);

}  // namespace zq::chat
