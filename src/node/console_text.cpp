/*
 * Text goes into the in-memory screen cell by cell, and a raw copy is kept in a bounded
 * transcript. While the screen is drawn on a terminal, console_print leaves standard output alone,
 * and console_shutdown later ends the drawing and writes the transcript there. Otherwise each
 * print also goes straight to standard output without its escape sequences. Of the clearing
 * functions, just console_clear_screen empties the transcript.
 */
#include "node/console_text.h"

#include <unistd.h>

#include <algorithm>

#include "node/node.h"

namespace zq::console {

namespace {
constexpr std::uint8_t kConsoleAttribute = 0x07;
constexpr std::size_t kTranscriptLimit = 4096;

// A short write advances the view and the loop goes on with the rest; an error or a zero return
// drops what is left.
void write_stdout(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void new_line(platform::ScreenBuffer& screen, int& row) {
    if (row < platform::ScreenBuffer::kRows - 1) {
        ++row;
    } else {
        screen.scroll_up(0, platform::ScreenBuffer::kRows - 1, kConsoleAttribute);
    }
}
}  // namespace

void console_print(Node& node, std::string_view text) {
    auto& screen = node.screen;
    int row = screen.cursor_row();
    int column = screen.cursor_column();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Colour sequences sent to the console select its colour, which is fixed here: skip them.
        if (c == '\x1b') {
            if (i + 1 < text.size() && text[i + 1] == '[') {
                // The scan stops on the final letter, and the outer loop's increment then steps
                // past it: "\x1b[0;37;40m" ends at the "m".
                i += 2;
                while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
            }
            continue;
        }
        switch (c) {
            case '\n':
                column = 0;
                new_line(screen, row);
                break;
            case '\r':
                column = 0;
                break;
            case '\a':
                break;
            default:
                // Wrapping waits for the next printable character, so a row filled exactly and
                // followed by "\n" moves down one row, not two.
                if (column >= platform::ScreenBuffer::kColumns) {
                    column = 0;
                    new_line(screen, row);
                }
                screen.put_cell(row, column++, static_cast<std::uint8_t>(c), kConsoleAttribute);
        }
    }
    screen.set_cursor(row, column);

    auto& transcript = node.console.transcript;
    transcript.append(text);
    // The oldest bytes go first: 4090 kept plus 10 new make 4100, so 4 are erased at the front.
    if (transcript.size() > kTranscriptLimit) transcript.erase(0, transcript.size() - kTranscriptLimit);
    if (!node.console.drawn_on_terminal) {
        std::string clean;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Escape sequences are for a terminal; a log gets the text only.
            if (text[i] == '\x1b') {
                while (i < text.size() && !(text[i] >= '@' && text[i] <= '~' && text[i] != '[')) ++i;
                continue;
            }
            clean += text[i];
        }
        write_stdout(clean);
    }
}

void console_clear_screen(Node& node) {
    node.screen.clear(kConsoleAttribute);
    node.screen.set_cursor(0, 0);
    node.console.transcript.clear();
}

void console_shutdown(Node& node) {
    if (node.console.shutdown_terminal) node.console.shutdown_terminal();
    if (node.console.drawn_on_terminal) {
        node.console.drawn_on_terminal = false;
        write_stdout(node.console.transcript);
    }
}

void console_clear(Node& node, int rows) {
    rows = std::clamp(rows, 0, platform::ScreenBuffer::kRows);
    std::uint8_t attribute = 0x07;
    // The attribute is the cell's high byte, so 0x1720 gives 0x17. With every row cleared there is
    // no row below to read.
    if (rows < platform::ScreenBuffer::kRows) attribute = static_cast<std::uint8_t>(node.screen.cell(rows, 0) >> 8);
    if (rows > 0) node.screen.fill(0, 0, rows - 1, platform::ScreenBuffer::kColumns - 1, ' ', attribute);
    node.screen.set_cursor(0, 0);
}

void console_clear_caller_area(Node& node) { console_clear(node, kCallerAreaRows); }

void console_reset(Node& node) {
    console_clear(node, platform::ScreenBuffer::kRows);
    node.hooks.draw_status(node);
    // Homed again, so that the cursor ends at the top left wherever draw_status left it.
    node.screen.set_cursor(0, 0);
}

}  // namespace zq::console
