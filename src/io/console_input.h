#pragma once
// Keys and short answers from the sysop's keyboard alone, for the console dialogues (the shell
// password, the capture log's file name) while the caller waits.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zq {
struct Node;
}

namespace zq::io {

// The next key the sysop types (extended keys skipped). Enter when the node has no keyboard.
std::uint8_t wait_console_key(Node& node);

// A line typed at the console, shown at the cursor only when `echo` (a password is not).
std::string read_console_line(Node& node, std::size_t maximum, bool echo);

}  // namespace zq::io
