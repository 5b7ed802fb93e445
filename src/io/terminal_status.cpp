/*
 * Draws terminal mode's bottom line and keeps remote text in the rows above it. The cursor
 * position comes from the node's ANSI mirror: it is read before the window is set and put back
 * last. The line check redraws when output has reached the status row, or when the cursor sits at
 * the top left corner, taken as a cleared screen.
 */
#include "io/terminal_status.h"

#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/com_port.h"
#include "node/node.h"

namespace zq::io {

namespace {

constexpr int kStatusRow = 24;

platform::TextWindow text_window() {
    platform::TextWindow window;
    window.top = 0;
    window.bottom = kStatusRow - 1;
    window.left = 0;
    window.right = platform::ScreenBuffer::kColumns - 1;
    return window;
}

}  // namespace

void terminal_status_line(Node& node, const TerminalModeStatus& status) {
    platform::AnsiMirror& mirror = node.term.mirror;
    int row = mirror.window().row;
    int column = mirror.window().column;
    bool online = serial::com_carrier(node);
    // While offline, the greeting moves the cursor on to row 1, so the next check does not see a
    // cleared screen again.
    if (row == 0 && column == 0 && !online) {
        mirror.feed("\rZQ-BBS Terminal Mode. Depress ALT-B to return to BBS, \"F1\" for Help.");
        row = 1;
        column = 0;
    }
    std::string line = format_text(
        " \xB2ZQ-BBS V%-5.5s Terminal Mode \xB2Help:F1\xB2" "Baud:%-4.4d%c%d%d\xB2Sound:%-3.3s\xB2%s\xB2%s\xB2 ",
        kVersionText, static_cast<int>(status.rate % 100000), status.parity, status.data_bits % 10,
        status.stop_bits % 10, status.sound ? "On" : "Off", status.echo ? "Echo On " : "Echo Off",
        online ? "Online " : "Offline");
    std::uint8_t attribute = node.host.monochrome ? 0x0E : 0x40;
    node.screen.write_text(kStatusRow, 0, line.substr(0, platform::ScreenBuffer::kColumns), attribute);
    mirror.set_window(text_window());
    mirror.move_cursor(row, column);
}

void terminal_line_check(Node& node, const TerminalModeStatus& status) {
    platform::AnsiMirror& mirror = node.term.mirror;
    if (node.screen.cursor_row() >= kStatusRow) {
        node.screen.scroll_rect_up(0, 0, kStatusRow - 1, platform::ScreenBuffer::kColumns - 1, 0x0E);
        // This must precede the redraw, which restores whatever position the mirror holds.
        mirror.move_cursor(kStatusRow - 1, 0);
        terminal_status_line(node, status);
    } else if (mirror.window().row == 0 && mirror.window().column == 0) {
        terminal_status_line(node, status);
    }
}

}  // namespace zq::io
