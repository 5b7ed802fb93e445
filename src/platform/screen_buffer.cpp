/*
 * Keeps the character and attribute bytes in one array and changes them through cell, text,
 * rectangle and scroll operations. Coordinates out of range are ignored, clipped or clamped,
 * depending on the method, so indexes stay inside the array. Changes raise version_, which a
 * reader compares with the number it last saw instead of comparing cells. clear and the scrolls
 * end in fill and leave the version bump to it. TextWindow shares no state with the buffer; it
 * only corrects its own bounds and cursor.
 */
#include "platform/screen_buffer.h"

#include <algorithm>
#include <cstring>

namespace zq::platform {

namespace {

constexpr std::size_t kRowBytes = ScreenBuffer::kColumns * 2;

// Row 1, column 2 gives 160 + 4 = 164, and the last cell (24, 79) gives 3998. Nothing is
// range-checked here, so callers test or clip first; a negative value would wrap to a huge index.
constexpr std::size_t offset_of(int row, int column) {
    return static_cast<std::size_t>(row) * kRowBytes + static_cast<std::size_t>(column) * 2;
}

constexpr bool on_screen(int row, int column) {
    return row >= 0 && row < ScreenBuffer::kRows && column >= 0 && column < ScreenBuffer::kColumns;
}

}  // namespace

std::uint16_t ScreenBuffer::cell(int row, int column) const {
    if (!on_screen(row, column)) return 0;
    std::size_t at = offset_of(row, column);
    // 'A' (0x41) with attribute 0x07 reads as 0x0741.
    return static_cast<std::uint16_t>(cells_[at] | (cells_[at + 1] << 8));
}

void ScreenBuffer::put_cell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    if (!on_screen(row, column)) return;
    std::size_t at = offset_of(row, column);
    cells_[at] = character;
    cells_[at + 1] = attribute;
    ++version_;
}

void ScreenBuffer::write_text(int row, int column, std::string_view text, std::uint8_t attribute) {
    // The linear offset is what video memory sees: a column past 79 lands on the next row.
    long long start = static_cast<long long>(row) * kColumns + column;
    // Only the linear position is tested, so row 1 with column -1 starts at position 79, the end
    // of row 0. Empty text also returns here and leaves the version alone.
    if (start < 0 || start >= static_cast<long long>(kRows) * kColumns || text.empty()) return;
    std::size_t at = static_cast<std::size_t>(start) * 2;
    for (char character : text) {
        if (at >= kBytes) break;
        cells_[at] = static_cast<std::uint8_t>(character);
        cells_[at + 1] = attribute;
        at += 2;
    }
    ++version_;
}

void ScreenBuffer::fill(int top, int left, int bottom, int right, std::uint8_t character,
                        std::uint8_t attribute) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kColumns - 1);
    // Clipping turns a rectangle wholly off the screen into a reversed one: columns 85..90 become
    // 85..79, and nothing changes.
    if (top > bottom || left > right) return;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            std::size_t at = offset_of(row, column);
            cells_[at] = character;
            cells_[at + 1] = attribute;
        }
    }
    ++version_;
}

void ScreenBuffer::clear(std::uint8_t attribute) { fill(0, 0, kRows - 1, kColumns - 1, ' ', attribute); }

void ScreenBuffer::scroll_up(int top, int bottom, std::uint8_t attribute) {
    scroll_rect_up(top, 0, bottom, kColumns - 1, attribute);
}

void ScreenBuffer::scroll_rect_up(int top, int left, int bottom, int right, std::uint8_t attribute) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kColumns - 1);
    if (top > bottom || left > right) return;
    std::size_t span = static_cast<std::size_t>(right - left + 1) * 2;
    // Rows move from the top down, so each source row is read before it is overwritten. When top
    // equals bottom nothing moves and the fill below just blanks the row.
    for (int row = top; row < bottom; ++row) {
        std::memmove(&cells_[offset_of(row, left)], &cells_[offset_of(row + 1, left)], span);
    }
    // This fill also raises the version for the rows moved above.
    fill(bottom, left, bottom, right, ' ', attribute);
}

bool ScreenBuffer::valid_rect(int top, int left, int bottom, int right) {
    return on_screen(top, left) && on_screen(bottom, right) && top <= bottom && left <= right;
}

std::size_t ScreenBuffer::rect_bytes(int top, int left, int bottom, int right) {
    if (!valid_rect(top, left, bottom, right)) return 0;
    return static_cast<std::size_t>(bottom - top + 1) * static_cast<std::size_t>(right - left + 1) * 2;
}

bool ScreenBuffer::save_rect(int top, int left, int bottom, int right, std::span<std::uint8_t> out) const {
    std::size_t needed = rect_bytes(top, left, bottom, right);
    // A valid rectangle takes at least 2 bytes, so 0 can stand for an invalid one.
    if (needed == 0 || out.size() < needed) return false;
    std::size_t span = static_cast<std::size_t>(right - left + 1) * 2;
    std::size_t to = 0;
    for (int row = top; row <= bottom; ++row, to += span) {
        std::memcpy(&out[to], &cells_[offset_of(row, left)], span);
    }
    return true;
}

bool ScreenBuffer::restore_rect(int top, int left, int bottom, int right, std::span<const std::uint8_t> in) {
    std::size_t needed = rect_bytes(top, left, bottom, right);
    if (needed == 0 || in.size() < needed) return false;
    std::size_t span = static_cast<std::size_t>(right - left + 1) * 2;
    std::size_t from = 0;
    for (int row = top; row <= bottom; ++row, from += span) {
        std::memcpy(&cells_[offset_of(row, left)], &in[from], span);
    }
    ++version_;
    return true;
}

void ScreenBuffer::set_cursor(int row, int column) {
    row = std::clamp(row, 0, kRows - 1);
    column = std::clamp(column, 0, kColumns - 1);
    // An unmoved cursor keeps the version, which spares readers a needless redraw.
    if (row == cursor_row_ && column == cursor_column_) return;
    cursor_row_ = row;
    cursor_column_ = column;
    ++version_;
}

void TextWindow::normalise() {
    top = std::clamp(top, 0, ScreenBuffer::kRows - 1);
    // The corrected top is the lower limit here, so top must be clamped first: top 30 with bottom
    // 10 becomes 24 and 24. The cursor comes last because it needs the final bounds.
    bottom = std::clamp(bottom, top, ScreenBuffer::kRows - 1);
    left = std::clamp(left, 0, ScreenBuffer::kColumns - 1);
    right = std::clamp(right, left, ScreenBuffer::kColumns - 1);
    row = std::clamp(row, top, bottom);
    column = std::clamp(column, left, right);
}

}  // namespace zq::platform
