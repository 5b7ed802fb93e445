#pragma once
// The calls that run against the layering: every wait below the sysop's console polls it, and
// what a hot key does reaches back into the call. The program fills the table in once at
// start-up (console::install_node_hooks); a node without a sysop console (a tool, a test of a
// lower layer) keeps the defaults, which do nothing.
#include <cstdint>

namespace zq {

struct Node;

struct NodeHooks {
    // A sysop hot key (the scan code of an extended key) typed while something waits.
    void (*sysop_key)(Node& node, std::uint8_t scan) = [](Node&, std::uint8_t) {};
    // Redraws the status area at the bottom of the local screen.
    void (*draw_status)(Node& node) = [](Node&) {};
    // The waiting screen between calls, drawn afresh.
    void (*show_waiting_screen)(Node& node) = [](Node&) {};
    // Writes the caller's record before a call ends under a dialogue's feet (no input for too
    // long, the day's time used up, the shutdown signal); call_ending as users::update_user.
    void (*save_caller)(Node& node, bool call_ending) = [](Node&, bool) {};
    // At the start of every line input: answers a chat page from another node. True when the
    // page was dealt with, and the line input then ends at once without an answer.
    bool (*poll_chat_request)(Node& node) = [](Node&) { return false; };
};

}  // namespace zq
