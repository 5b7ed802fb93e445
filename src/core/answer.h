#pragma once
// Answering: the rate of the call that just came up (from the modem's connect message, the
// command line or the caller's keys) and the opening dialogue with the graphics question.
#include <cstdint>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::core {

inline constexpr std::string_view kGraphicsQuestion = "Do You Want Graphics (y/N)? ";

// The rate index of the number after CONNECT: 1200 gives 1, 2400 gives 2, 4800 gives 3, 9600
// and above 4; no number (or below 1200) gives 0 (300).
int connect_rate_index(std::string_view connect_text);

// The rate index of a front end's (or a door's) rate: 1200, 2400, 4800, 9600, 19200, 38400
// give 1 to 6, a rate between them the one below; anything lower 0.
int command_line_rate_index(std::uint32_t rate);

// Reads the modem's connect result and sets the port to its rate; hangs up on NO CARRIER or
// when the result is not complete within 15 seconds.
void read_connect_message(Node& node);

// Steps the port rate until the caller sends Enter or a blank (30 seconds at most).
void detect_rate_by_keys(Node& node);

// The opening texts and the graphics question; after a door the graphics answer (its letter
// from the drop file) is taken instead of asked.
void greet_caller(Node& node, bool local_logon, char door_graphics);

}  // namespace zq::core
