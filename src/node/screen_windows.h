#pragma once
// The primitives that put text on the local screen, copy rectangles of it away and back, and
// read a one-line field from the sysop's keyboard.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq::platform {
class ScreenBuffer;
}

namespace zq::console {

// Text from (row, column), counted from 0, each character with the attribute; past column 79
// it runs on into the next row's cells. The cursor does not move.
void screen_write(platform::ScreenBuffer& screen, int row, int column, std::string_view text,
                  std::uint8_t attribute);

// One character at the cursor in the attribute of the cell before it; the cursor advances.
void screen_putc_keep_attr(platform::ScreenBuffer& screen, std::uint8_t character);

// One cell word (character low, attribute high) at (column, row), counted from 0.
void screen_cell_put(platform::ScreenBuffer& screen, int column, int row, std::uint16_t cell);
std::uint16_t screen_cell_get(const platform::ScreenBuffer& screen, int column, int row);

// Copies the rectangle (columns left..right, rows top..bottom, counted from 1, inclusive) row
// by row into the buffer or from it back to the screen, two bytes a cell. False, with nothing
// copied, when the rectangle is not on the screen or the buffer is too small for it.
enum class RectCopy { Save, Restore };
bool screen_rect(platform::ScreenBuffer& screen, int left, int top, int right, int bottom,
                 std::span<std::uint8_t> buffer, RectCopy direction);

// A one-line field: at most max_length characters (at most 99); after the edit, length and
// text hold what was typed.
struct EditField {
    static constexpr int kLongest = 99;
    int max_length = 0;
    int length = 0;
    std::string text;
};

// The next key as a BIOS key code (extended keys: 0 low, scan code high); nothing when no key
// can come any more (the console closed, a script ran out).
using KeySource = std::function<std::optional<std::uint16_t>()>;

// Edits the field from the screen cursor. Returns 0 when ended with Enter (or Down), the text
// stored; 1 when ended with ESC (length 0), when max_length is out of range, or when the keys
// ran out. Keys that do nothing here call beep.
int screen_edit_field(platform::ScreenBuffer& screen, EditField& field, const KeySource& next_key,
                      const std::function<void()>& beep = {});

}  // namespace zq::console
