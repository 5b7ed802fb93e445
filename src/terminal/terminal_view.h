#pragma once
// The sysop's side of terminal mode: text on the local screen, boxes over it, and lines typed
// at the console. Everything, the remote system's bytes included, reaches the screen through the
// screen buffer's ANSI model (node.term.mirror in the window above the status line), so nothing
// the remote sends is ever passed to the sysop's own terminal as it came.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/terminal_status.h"

namespace zq {
struct Node;
}

namespace zq::terminal {

// Text for the window above the status line, kept above it.
void show(Node& node, const io::TerminalModeStatus& status, std::string_view text);
// The remote system's bytes, shown through the same model.
void show_remote(Node& node, const io::TerminalModeStatus& status, std::span<const std::uint8_t> bytes);
// The screen as terminal mode uses it: cleared, the text window above the status line.
void enter_terminal_screen(Node& node);
// Clears the window, the cursor home; the status line is redrawn with the banner.
void clear_window(Node& node, const io::TerminalModeStatus& status);

// The next key at the console as a BIOS key code; ESC once the console can give no more.
std::uint16_t next_key(Node& node);
// A line typed at the cursor, at most maximum characters; empty after ESC.
std::string read_line(Node& node, std::size_t maximum);

// A framed box drawn over the screen; what it covers comes back when it goes.
class Box {
public:
    Box(Node& node, int top, int left, int bottom, int right, std::string_view title);
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // Text on a row of the box (counted from the top frame), from its left inner column.
    void text(int row, std::string_view text);
    // The cursor at a row of the box, after column characters of its inner width.
    void cursor(int row, int column);

private:
    Node& node_;
    int top_, left_, bottom_, right_;
    std::vector<std::uint8_t> saved_;
    int cursor_row_, cursor_column_;
};

}  // namespace zq::terminal
