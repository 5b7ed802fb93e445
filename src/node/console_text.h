#pragma once
// Plain console output: what the program prints on the local screen outside the caller's window
// (start-up messages, fatal errors, the exit texts), teletype fashion at the cursor.
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::console {

// Writes text at the cursor in the console colour: "\n" starts a new line, "\r" returns to column 0,
// "\a" sounds the bell; the whole screen scrolls at the bottom. When the screen is not drawn on a
// terminal, the text also goes to standard output so that a log or a test sees it.
void console_print(Node& node, std::string_view text);
void console_clear_screen(Node& node);
// Blanks the top `rows` rows in the attribute of the row below them (the whole screen in the
// console colour); the cursor goes to the top left.
void console_clear(Node& node, int rows);
// The rows the caller's text is mirrored on, above the status area.
inline constexpr int kCallerAreaRows = 19;
void console_clear_caller_area(Node& node);
// The whole screen blanked, then the status area drawn and the cursor put at the top left.
void console_reset(Node& node);
// Gives the terminal back (cooked mode, the renderer ended) and prints the last console lines there.
void console_shutdown(Node& node);

}  // namespace zq::console
