/*
 * Writes dialogue text into the console's screen buffer and reads typed lines back with echo.
 * print() starts from the buffer's own cursor and puts it back at the end, so successive calls
 * join up. read_line() echoes through print(), which also hands the text to transcript() for
 * consoles that show no screen.
 */
#include "setup/setup_console.h"

#include "platform/key_decoder.h"

namespace zq::setup {
namespace {

constexpr std::uint8_t kTextAttribute = 0x07;

}  // namespace

void SetupConsole::print(std::string_view text) {
    using platform::ScreenBuffer;
    int row = screen_.cursor_row();
    int column = screen_.cursor_column();
    const auto new_line = [&] {
        column = 0;
        // Past the bottom row the whole screen moves up one line and the cursor stays on the last
        // row.
        if (++row < ScreenBuffer::kRows) return;
        screen_.scroll_up(0, ScreenBuffer::kRows - 1, kTextAttribute);
        row = ScreenBuffer::kRows - 1;
    };
    for (char character : text) {
        switch (character) {
        case '\n': new_line(); break;
        case '\r': column = 0; break;
        case '\b':
            if (column > 0) --column;
            break;
        // The bell character takes no cell, though the transcript below still receives it.
        case '\a': break;
        default:
            screen_.put_cell(row, column, static_cast<std::uint8_t>(character), kTextAttribute);
            // The line wraps as soon as the last column is filled, not when the next character
            // comes.
            if (++column == ScreenBuffer::kColumns) new_line();
        }
    }
    screen_.set_cursor(row, column);
    transcript(text);
}

void SetupConsole::clear() {
    screen_.clear(kTextAttribute);
    screen_.set_cursor(0, 0);
    transcript("\n");
}

std::optional<std::string> read_line(SetupConsole& console, std::size_t max_length) {
    std::string line;
    for (;;) {
        const auto key = console.read_key();
        // What was typed so far is dropped when the keys end before Enter.
        if (!key) return std::nullopt;
        if (*key == platform::key::kEnter) {
            console.print("\n");
            return line;
        }
        if (*key == platform::key::kBackspace) {
            if (line.empty()) {
                console.bell();
            } else {
                line.pop_back();
                // Step back, blank the cell, step back again: "\b" alone only moves the cursor.
                console.print("\b \b");
            }
        } else if (*key >= 32 && *key < 127 && line.size() < max_length) {
            line.push_back(static_cast<char>(*key));
            console.print(std::string_view(&line.back(), 1));
        } else {
            console.bell();
        }
    }
}

char key_character(std::uint16_t key) {
    // Without this test the cast would keep the low byte of an extended key and could pass it off
    // as a letter.
    if (key > 0xFF) return 0;
    char character = static_cast<char>(key);
    if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    return character;
}

}  // namespace zq::setup
