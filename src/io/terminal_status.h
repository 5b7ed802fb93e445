#pragma once
// The status line of terminal mode on the bottom row of the local screen, with the rows above
// it as the window that the remote system's text scrolls in.
#include <cstdint>

namespace zq {
struct Node;
}

namespace zq::io {

// What terminal mode shows about its connection (the phone-book entry in use and its switches).
struct TerminalModeStatus {
    std::uint32_t rate = 2400;
    char parity = 'N';
    int data_bits = 8;
    int stop_bits = 1;
    bool sound = true;
    bool echo = false;
};

inline constexpr char kVersionText[] = "3.2A";
inline constexpr char kVersionDate[] = "05/21/91";

// Draws the status line on row 24 and makes rows 0-23 the text window, keeping the cursor.
void terminal_status_line(Node& node, const TerminalModeStatus& status);
// Keeps terminal output above the status line: scrolls when the cursor reached row 24, and
// redraws the line after the screen was cleared.
void terminal_line_check(Node& node, const TerminalModeStatus& status);

}  // namespace zq::io
