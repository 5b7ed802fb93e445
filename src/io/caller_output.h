#pragma once
// Everything the caller is sent: characters, lines, the pager, colours and clearing. Each
// character goes to the line, the local screen, the capture log and the printer. Line output is
// collected and sent in pieces (before every wait for input, and whenever a piece is full), so a
// menu costs a handful of writes. Ctrl-C and Ctrl-S are looked for each time a full piece has
// gone out: a listing stops within a piece of the key, and a short prompt never swallows what
// the caller typed ahead of it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/colour.h"
#include "node/chat_screen.h"
#include "node/terminal_state.h"

namespace zq {
struct Node;
}
namespace zq::core {
struct BbsConfig;
}

namespace zq::io {

inline constexpr std::string_view kContinuePrompt = "Continue (Y/n, or [C]ontinuous)? ";
inline constexpr std::string_view kEnterPrompt = "Depress [Enter]";

// Line output is handed to the line in pieces of this many bytes.
inline constexpr std::size_t kLineChunk = 1024;

// True while the caller is on line (carrier present, or a local session). A carrier found
// gone is noted in the call state here, so every dialogue sees the loss at once.
bool caller_connected(Node& node);

// A character of a screen as this caller's terminal can take it: "!" for those above 127 when
// the caller asked for plain characters ("C" at connect).
std::uint8_t displayable(const TerminalState& term, std::uint8_t character);

// One character to the caller and the local screen (dropped while output is suppressed).
void put_char(Node& node, std::uint8_t character);
// Text through put_char, upper-cased for a terminal without lower case; nothing when gone.
void put_text(Node& node, std::string_view text);
void put_line(Node& node, std::string_view text);
// A line break that counts toward the pager.
void new_line(Node& node);
// put_line plus the pager; a suppressed listing shows nothing and asks nothing.
void put_line_paged(Node& node, std::string_view text);
// The "Continue" question of listings; resets the page count.
void page_prompt(Node& node);

void set_colour(Node& node, int code);
// The SGR parameters of a colour code (without ESC "[" and "m").
std::string_view colour_text(const core::BbsConfig& config, int code);
// Clears the caller's screen and the local caller area (ANSI callers only).
void clear_screen(Node& node);

// Sends the collected line output and the capture and printer copies. Anything that writes
// to the line itself (transfers, doors) calls this first, so bytes keep their order.
void flush_output(Node& node);

// Echo of the caller's typing and prompt removal: sent like put_char, but without looking for
// listing keys, which would swallow what the caller types next.
void echo_char(Node& node, std::uint8_t character);
void echo_text(Node& node, std::string_view text);
// Text for the caller's screen alone, for rows the local screen gives to the status area
// (a full-screen view's bottom rows). Nothing in a local session.
void send_to_caller_only(Node& node, std::string_view text);
// Removes a prompt of `length` characters: CR and ESC "[K" for an ANSI caller with line feeds,
// else backspace-blank-backspace `length + extra` times.
void erase_prompt(Node& node, std::size_t length, std::size_t extra = 0);
// Takes the last count characters off the screen (backspace, blank, backspace each).
void rub_out(Node& node, std::size_t count);

// The output-abort state cleared before a new command or listing.
void clear_output_abort(Node& node);

// Split-screen chat: the caller area becomes rows 0-8 (the caller's half) and 10-18 (the
// sysop's); each half keeps its cursor and scrolls inside its own rows.
void begin_split_screen(Node& node);
void end_split_screen(Node& node);
void select_chat_half(Node& node, ChatHalf half);

}  // namespace zq::io
