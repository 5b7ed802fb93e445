/*
 * Checks the 80 by 25 text screen kept in the layout of PC video memory, and the window bounds
 * used with it. Changes to cells or cursor raise a version number, by which a reader can tell that
 * something changed. Calls differ at the edges: text runs on into the next row, fills are clipped,
 * and saving or restoring a rectangle is refused unless all of it fits.
 */
#include "platform/screen_buffer.h"
#include "text_matchers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::platform {
namespace {

using zq::testing::screen_text;
TEST(ScreenBuffer, CellsAreLaidOutAsVideoMemory) {
    ScreenBuffer screen;
    screen.put_cell(2, 5, 'Q', 0x1E);
    auto bytes = screen.bytes();
    // A row takes 160 bytes, two for each cell with the character first. Cell (2, 5) starts at
    // byte 330 and its attribute is byte 331.
    EXPECT_EQ(bytes[2 * 160 + 5 * 2], 'Q');
    EXPECT_EQ(bytes[2 * 160 + 5 * 2 + 1], 0x1E);
    // The attribute is the high byte and the character the low one; 'Q' is 0x51.
    EXPECT_EQ(screen.cell(2, 5), 0x1E51);
    EXPECT_EQ(screen.cell(0, 0), 0x0720);   // a new screen is blank, light grey on black
}

TEST(ScreenBuffer, WriteTextRunsOnAlongVideoMemory) {
    struct Case {
        int row, column;
        std::string text;
        int expect_row, expect_column;
        std::string expect;
    };
    // Positions count along the whole screen: row 0, column 85 is cell 85, which is row 1, column
    // 5.
    const std::vector<Case> cases{
        {0, 78, "ABCD", 0, 78, "AB"},   // first two at the end of row 0 ...
        {0, 78, "ABCD", 1, 0, "CD"},    // ... the rest at the start of row 1
        {0, 85, "X", 1, 5, "X"},        // a column past 79 is the next row's cell
        {24, 78, "XYZ", 24, 78, "XY"},  // the end of the screen stops it
    };
    for (const Case& c : cases) {
        ScreenBuffer screen;
        screen.write_text(c.row, c.column, c.text, 0x4F);
        EXPECT_EQ(screen_text(screen, c.expect_row, c.expect_column, static_cast<int>(c.expect.size())), c.expect)
            << c.text << " at " << c.row << "," << c.column;
        EXPECT_EQ(screen.cell(c.expect_row, c.expect_column) >> 8, 0x4F);
    }
    ScreenBuffer screen;
    auto before = screen.version();
    screen.write_text(25, 0, "off", 0x07);
    screen.write_text(-1, 0, "off", 0x07);
    // put_cell does not run on as write_text does, so column 80 is refused and not taken as the
    // next row.
    screen.put_cell(0, 80, 'x', 0x07);
    EXPECT_EQ(screen.version(), before);
    // Zero marks a cell off the screen; a blank one would read 0x0720.
    EXPECT_EQ(screen.cell(0, 80), 0);
    EXPECT_EQ(screen.cell(-1, 0), 0);
}

TEST(ScreenBuffer, FillIsClippedToTheScreen) {
    ScreenBuffer screen;
    // The arguments are top, left, bottom and right, all inclusive. Only rows 23 to 24 and columns
    // 77 to 79 are left after clipping.
    screen.fill(23, 77, 40, 120, '#', 0x70);
    EXPECT_EQ(screen.cell(24, 79), 0x7000 | '#');
    EXPECT_EQ(screen.cell(23, 77), 0x7000 | '#');
    EXPECT_EQ(screen.cell(22, 79), 0x0720);
    EXPECT_EQ(screen.cell(24, 76), 0x0720);
}

TEST(ScreenBuffer, ScrollRectMovesOnlyTheRectangle) {
    ScreenBuffer screen;
    for (int row = 0; row < 5; ++row) screen.write_text(row, 0, std::string(10, static_cast<char>('a' + row)), 0x07);
    // Rows 1 to 3, columns 2 to 5 move up one row. Row 1 takes its middle from row 2, and the row
    // freed at the bottom is blanked in the given attribute.
    screen.scroll_rect_up(1, 2, 3, 5, 0x0E);
    EXPECT_EQ(screen_text(screen, 0, 0, 10), "aaaaaaaaaa");
    EXPECT_EQ(screen_text(screen, 1, 0, 10), "bbccccbbbb");
    EXPECT_EQ(screen_text(screen, 2, 0, 10), "ccddddcccc");
    EXPECT_EQ(screen_text(screen, 3, 0, 10), "dd    dddd");
    EXPECT_EQ(screen.cell(3, 2) >> 8, 0x0E);
    EXPECT_EQ(screen_text(screen, 4, 0, 10), "eeeeeeeeee");
}

TEST(ScreenBuffer, RectanglesSaveAndRestore) {
    ScreenBuffer screen;
    screen.write_text(4, 10, "hello", 0x1F);
    screen.write_text(5, 10, "world", 0x2E);
    // Two rows of five cells at two bytes each, so 20 bytes.
    std::vector<std::uint8_t> saved(ScreenBuffer::rect_bytes(4, 10, 5, 14));
    ASSERT_EQ(saved.size(), 20u);
    ASSERT_TRUE(screen.save_rect(4, 10, 5, 14, saved));
    EXPECT_EQ(saved[0], 'h');
    EXPECT_EQ(saved[1], 0x1F);
    EXPECT_EQ(saved[10], 'w');   // the second row follows the first

    const std::vector<std::uint8_t> before(screen.bytes().begin(), screen.bytes().end());
    // Overwrites the whole screen, so the x on both sides of "hello" proves that the restore
    // touched only its rectangle.
    screen.fill(0, 0, 24, 79, 'x', 0x70);
    ASSERT_TRUE(screen.restore_rect(4, 10, 5, 14, saved));
    EXPECT_EQ(screen_text(screen, 4, 9, 7), "xhellox");
    EXPECT_EQ(screen_text(screen, 5, 10, 5), "world");
    EXPECT_EQ(screen.cell(5, 10) >> 8, 0x2E);

    // Rectangles off the screen, upside down or larger than the buffer change nothing.
    std::vector<std::uint8_t> small(19);
    // Taken after the restore, to show that none of the refused calls below changes a byte.
    const std::vector<std::uint8_t> now(screen.bytes().begin(), screen.bytes().end());
    // The buffer is one byte short of the 20 needed.
    EXPECT_FALSE(screen.save_rect(4, 10, 5, 14, small));
    EXPECT_FALSE(screen.restore_rect(4, 10, 5, 14, small));
    // Row 25 is off the screen. The rectangle is refused whole and not clipped as in fill.
    EXPECT_FALSE(screen.save_rect(20, 70, 25, 79, saved));
    EXPECT_FALSE(screen.restore_rect(5, 10, 4, 14, saved));
    EXPECT_FALSE(screen.restore_rect(-1, 0, 0, 9, saved));
    // A rectangle that does not fit has size 0; column 80 is one too far.
    EXPECT_EQ(ScreenBuffer::rect_bytes(0, 0, 24, 80), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(screen.bytes().begin(), screen.bytes().end()), now);
    EXPECT_NE(now, before);
}

TEST(ScreenBuffer, VersionMovesWithEveryChange) {
    ScreenBuffer screen;
    auto version = screen.version();
    screen.put_cell(0, 0, 'a', 0x07);
    EXPECT_GT(screen.version(), version);
    version = screen.version();
    screen.set_cursor(3, 4);
    EXPECT_GT(screen.version(), version);
    version = screen.version();
    // Setting the cursor where it already stands is no change and must leave the version alone.
    screen.set_cursor(3, 4);
    EXPECT_EQ(screen.version(), version);
    // A position off the screen is moved to the nearest edge, here row 24 and column 0.
    screen.set_cursor(99, -5);
    EXPECT_EQ(screen.cursor_row(), 24);
    EXPECT_EQ(screen.cursor_column(), 0);
}

TEST(TextWindow, NormaliseKeepsBoundsAndCursorOnTheScreen) {
    // The cursor is kept inside the window, not just on the screen: row 2 is a valid row but moves
    // down to the top bound, 10. The bounds have to be corrected first, since column 90 would pass
    // against the old right edge of 200.
    TextWindow window{.top = 10, .left = -4, .bottom = 40, .right = 200, .row = 2, .column = 90};
    window.normalise();
    EXPECT_EQ(window.top, 10);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.bottom, 24);
    EXPECT_EQ(window.right, 79);
    EXPECT_EQ(window.row, 10);
    EXPECT_EQ(window.column, 79);
}

}  // namespace
}  // namespace zq::platform
