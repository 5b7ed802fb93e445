#pragma once
// Driving the modem with its configured AT strings: putting it on hook and initialising it
// between calls, and dropping a caller however stubborn the carrier. The modem answers calls by
// itself; a "G" it prints while being commanded (its RING) tells that a call is arriving.
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::core {

// Whether the line is hung up from terminal mode, which keeps the caller's screen and colours.
enum class HangUpMode { Board, Terminal };

// Puts the phone on hook and initialises the modem, starting over while calls interrupt it.
void reset_modem(Node& node);

// Sends one command ("   %s\r", upper-cased) and waits for the modem's answer, retrying with
// "No Response - Retry" until it answers. False when an incoming call interrupted the command
// (node.com.incoming_call is then set). Nothing is sent in debug mode or without a line.
bool send_modem_command(Node& node, std::string_view text);

// True when a line of modem text tells of an incoming call: it holds a "G" and is not the
// modem's echo of the command just sent (an init string with "&G" would otherwise be a ring).
bool is_incoming_call_text(std::string_view line, std::string_view command);

// Drops the caller: DTR and the on-hook string, attacked up to five more times while carrier stays.
void hang_up(Node& node, HangUpMode mode = HangUpMode::Board);

// Drops the line in terminal mode, restoring the terminal entry's framing on the port.
void terminal_hang_up(Node& node, char parity, int data_bits, int stop_bits);

// A two-second wait by the clock.
void wait_two_seconds(Node& node);

// True when a configured modem string is switched off ("NONE" in any case, with anything after).
bool modem_string_disabled(std::string_view text);

}  // namespace zq::core
