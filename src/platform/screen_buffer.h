#pragma once
// The local screen: 80 x 25 cells of (CP437 character, attribute), laid out as text-mode video
// memory (cell at row r, column c is bytes [r*160 + c*2] = character, [+1] = attribute). It is the
// single truth of what the sysop sees; the terminal renderer and the ZQBBS_SCREEN file copy it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zq::platform {

class ScreenBuffer {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    static constexpr std::size_t kBytes = kRows * kColumns * 2;

    ScreenBuffer() { clear(0x07); }

    // Cell word: character in the low byte, attribute in the high byte (as a DOS video word).
    // A cell outside the screen reads as 0.
    std::uint16_t cell(int row, int column) const;
    void put_cell(int row, int column, std::uint8_t character, std::uint8_t attribute);
    // Writes text from (row, column) with one attribute, running on into the next row's cells
    // after column 79 and stopping at the end of the screen; the cursor does not move.
    void write_text(int row, int column, std::string_view text, std::uint8_t attribute);
    void fill(int top, int left, int bottom, int right, std::uint8_t character, std::uint8_t attribute);
    void clear(std::uint8_t attribute = 0x07);
    void scroll_up(int top, int bottom, std::uint8_t attribute);   // rows top..bottom, inclusive
    // Scrolls the rectangle up one row and blanks its last row in the attribute.
    void scroll_rect_up(int top, int left, int bottom, int right, std::uint8_t attribute);

    // Rectangles (rows top..bottom, columns left..right, inclusive) copied row by row as
    // (character, attribute) byte pairs, the layout of video memory. Both return false and
    // change nothing when the rectangle is not on the screen or the buffer is too small.
    static std::size_t rect_bytes(int top, int left, int bottom, int right);
    bool save_rect(int top, int left, int bottom, int right, std::span<std::uint8_t> out) const;
    bool restore_rect(int top, int left, int bottom, int right, std::span<const std::uint8_t> in);

    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    void set_cursor(int row, int column);   // clamped to the screen

    std::span<const std::uint8_t, kBytes> bytes() const { return std::span<const std::uint8_t, kBytes>(cells_); }
    // Bumped by every change, so a renderer can tell whether to redraw.
    std::uint64_t version() const { return version_; }

private:
    static bool valid_rect(int top, int left, int bottom, int right);

    std::array<std::uint8_t, kBytes> cells_{};
    int cursor_row_ = 0;
    int cursor_column_ = 0;
    std::uint64_t version_ = 0;
};

// A region of the screen that flowing text stays inside (rows top..bottom, columns left..right,
// inclusive, counted from 0), with the cursor of that text in screen coordinates. The caller's
// text uses rows 0-18; split-screen chat gives each side its own window and cursor.
struct TextWindow {
    int top = 0;
    int left = 0;
    int bottom = ScreenBuffer::kRows - 1;
    int right = ScreenBuffer::kColumns - 1;
    int row = 0;
    int column = 0;

    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
    // Brings the bounds onto the screen (in order) and the cursor inside the bounds.
    void normalise();
};

}  // namespace zq::platform
