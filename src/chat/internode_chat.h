#pragma once
// Chat between the callers on the nodes of one machine: the list of who is on line with the
// offer to page each one, and the page itself.
#include <cstdint>

#include "node/communications_area.h"

namespace zq {
struct Node;
}

namespace zq::chat {

// How a page ended, from the paged node's code, the seconds it ran, whether the pager pressed
// a key, and max_idle_seconds.
enum class PageOutcome { Accepted, Refused, LockedOut, Busy, Aborted, TimedOut };
PageOutcome page_outcome(Activity code, std::int64_t elapsed_seconds, bool key_pressed, std::int64_t idle_limit);

// The chat command: lists the callers on the other nodes and pages the one the caller picks.
void internode_chat(Node& node);
// Pages the node of slot k until it answers, the caller presses a key or the page times out
// (max_idle_seconds - 30 s at the earliest); true when it accepted.
bool page_node(Node& node, int slot);

}  // namespace zq::chat
