/*
 * Writes text and cells to the local screen, saves and restores rectangles of it, and runs the
 * sysop's one-line field editor. Positions are turned into one cell number, row times columns plus
 * column, so stepping past a right edge lands in the next row. The editor keeps the typed text in
 * a string of its own, mirrors each change to the screen, and fills the caller's field only on the
 * way out.
 */
#include "node/screen_windows.h"

#include "platform/key_decoder.h"
#include "platform/screen_buffer.h"

namespace zq::console {

namespace {

using platform::ScreenBuffer;
constexpr int kCells = ScreenBuffer::kRows * ScreenBuffer::kColumns;

// Cells counted along video memory, so a field near the right edge runs on into the next row.
std::uint8_t attribute_at(const ScreenBuffer& screen, int cell) {
    return static_cast<std::uint8_t>(screen.cell(cell / ScreenBuffer::kColumns, cell % ScreenBuffer::kColumns) >> 8);
}

// Cells beyond the screen are skipped, so a field that starts near the bottom right corner still
// takes its full text though the tail is not shown. The cell keeps its own attribute.
void draw_at(ScreenBuffer& screen, int cell, char character) {
    if (cell < 0 || cell >= kCells) return;
    screen.put_cell(cell / ScreenBuffer::kColumns, cell % ScreenBuffer::kColumns,
                    static_cast<std::uint8_t>(character), attribute_at(screen, cell));
}

// Past the last cell the cursor stays on it, as there is no scrolling here.
void place_cursor(ScreenBuffer& screen, int cell) {
    if (cell >= kCells) cell = kCells - 1;
    screen.set_cursor(cell / ScreenBuffer::kColumns, cell % ScreenBuffer::kColumns);
}

}  // namespace

void screen_write(ScreenBuffer& screen, int row, int column, std::string_view text, std::uint8_t attribute) {
    screen.write_text(row, column, text, attribute);
}

void screen_putc_keep_attr(ScreenBuffer& screen, std::uint8_t character) {
    int cell = screen.cursor_row() * ScreenBuffer::kColumns + screen.cursor_column();
    // With the cursor at row 2, column 0, this is cell 159, the end of row 1. Cell 0 has nothing
    // before it and uses its own attribute.
    int before = cell > 0 ? cell - 1 : cell;
    screen.put_cell(screen.cursor_row(), screen.cursor_column(), character, attribute_at(screen, before));
    place_cursor(screen, cell + 1);
}

void screen_cell_put(ScreenBuffer& screen, int column, int row, std::uint16_t cell) {
    screen.put_cell(row, column, static_cast<std::uint8_t>(cell & 0xFF), static_cast<std::uint8_t>(cell >> 8));
}

std::uint16_t screen_cell_get(const ScreenBuffer& screen, int column, int row) { return screen.cell(row, column); }

bool screen_rect(ScreenBuffer& screen, int left, int top, int right, int bottom, std::span<std::uint8_t> buffer,
                 RectCopy direction) {
    if (direction == RectCopy::Save) return screen.save_rect(top - 1, left - 1, bottom - 1, right - 1, buffer);
    return screen.restore_rect(top - 1, left - 1, bottom - 1, right - 1, buffer);
}

int screen_edit_field(ScreenBuffer& screen, EditField& field, const KeySource& next_key,
                      const std::function<void()>& beep) {
    // A refused length leaves the field as it was, unlike ESC, which empties it.
    if (field.max_length < 0 || field.max_length > EditField::kLongest) return 1;
    namespace key = platform::key;

    const int start = screen.cursor_row() * ScreenBuffer::kColumns + screen.cursor_column();
    std::string text;
    int position = 0;
    // Draws the text from one index to its end, then blanks the cells just after it, which a
    // deletion needs to wipe the old last character.
    auto redraw_from = [&](int from, int blanks) {
        for (int i = from; i < static_cast<int>(text.size()); ++i) draw_at(screen, start + i, text[static_cast<std::size_t>(i)]);
        for (int i = 0; i < blanks; ++i) draw_at(screen, start + static_cast<int>(text.size()) + i, ' ');
    };

    for (;;) {
        place_cursor(screen, start + position);
        std::optional<std::uint16_t> code = next_key();
        if (!code || *code == key::kEscape) {
            field.length = 0;
            field.text.clear();
            return 1;
        }
        std::uint16_t pressed = *code;
        if (pressed == key::kEnter || pressed == key::kDown) {
            field.text = text;
            field.length = static_cast<int>(text.size());
            return 0;
        }
        // A full field falls through to the beep. Typing "c" at position 2 of "abd" gives "abcd",
        // redraws "cd" and moves to position 3.
        if (pressed >= 0x20 && pressed <= 0x7E && static_cast<int>(text.size()) < field.max_length) {
            text.insert(static_cast<std::size_t>(position), 1, static_cast<char>(pressed));
            redraw_from(position, 0);
            ++position;
        } else if (pressed == key::kBackspace && position > 0) {
            --position;
            text.erase(static_cast<std::size_t>(position), 1);
            redraw_from(position, 1);
        } else if (pressed == key::kLeft && position > 0) {
            --position;
        } else if (pressed == key::kRight && position < static_cast<int>(text.size())) {
            ++position;
        } else if (beep) {
            beep();
        }
    }
}

}  // namespace zq::console
