#pragma once
// The call events a service manager or zqboard keeps: one line each on standard error,
//   node 2: logged on as JOHN SMITH
// while standard error is not the sysop's terminal (the console draws there). The events:
//   waiting for calls | caller connected | local call | logged on as <name> | carrier lost |
//   logged off <name> | sent <file> (<protocol>) | received <file> (<protocol>) |
//   door <n> <name> | error: <text> | exit <code>
// A line is written whole or not at all: when nobody reads the other end, the event is dropped
// rather than the caller kept waiting.
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::core {

// The line for an event: "node N: text" in UTF-8, control characters shown as "?", at most 200
// characters of text.
std::string event_line(int node_number, std::string_view text);

void log_event(const Node& node, std::string_view text);

}  // namespace zq::core
