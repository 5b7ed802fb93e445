/*
 * Feeds byte streams to AnsiMirror and checks the characters, attributes and cursor it leaves in a
 * ScreenBuffer. The mirror draws inside a window, by default rows 0 to 18 at full width, and the
 * rows below must stay as they were. Its cursor and colours last from one feed to the next, so
 * many checks build on the feeds before them. Two mirrors can share one screen, each with a window
 * of its own.
 */
#include "platform/ansi_mirror.h"
#include "text_matchers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zq::platform {
namespace {

using zq::testing::screen_text;
using zq::testing::screen_attribute;
// Positions count from 0 as in the buffer, while those in escape sequences count from 1:
// "\x1b[5;10H" is row 4, column 9.
struct Cell {
    int row, column;
    char character;
    int attribute;
};

// The list of cells may be empty when only the cursor matters. The mode comes last with a default,
// so only the cases about CR as a new line name it.
struct Case {
    const char* name;
    std::string input;
    std::vector<Cell> cells;
    int cursor_row, cursor_column;
    CarriageReturn mode = CarriageReturn::ReturnOnly;
};

TEST(AnsiMirror, SequencesAndControls) {
    // ANSI and the screen number their colours differently: 31 is red, which is 4 in an attribute,
    // and bold adds 8, giving 0x0C. For 5;1;37;41 blink is 0x80, the red background 0x40 and
    // bright white 0x0F, together 0xCF. In "down and left" the cursor goes from (4,4) to (5,4) and
    // then (5,2), and writing X leaves it at column 3. A CR and LF inside "\x1b[1...m" move the
    // cursor at once, and the sequence still ends as bold.
    const std::vector<Case> cases{
        {"plain text", "AB", {{0, 0, 'A', 0x07}, {0, 1, 'B', 0x07}}, 0, 2},
        {"CR LF", "AB\r\nC", {{1, 0, 'C', 0x07}}, 1, 1},
        {"LF keeps the column", "AB\nC", {{1, 2, 'C', 0x07}}, 1, 3},
        {"backspace moves back", "AB\bC", {{0, 1, 'C', 0x07}}, 0, 2},
        {"backspace stops at the left", "\b\bA", {{0, 0, 'A', 0x07}}, 0, 1},
        {"tab to the next stop", "A\tB", {{0, 8, 'B', 0x07}}, 0, 9},
        {"bell is not shown", "A\aB", {{0, 1, 'B', 0x07}}, 0, 2},
        {"other controls are glyphs", "\x01\x1a", {{0, 0, '\x01', 0x07}, {0, 1, '\x1a', 0x07}}, 0, 2},
        {"bold red", "\x1b[1;31mR", {{0, 0, 'R', 0x0C}}, 0, 1},
        {"yellow on blue", "\x1b[33;44mY", {{0, 0, 'Y', 0x16}}, 0, 1},
        {"blink bright white on red", "\x1b[5;1;37;41mX", {{0, 0, 'X', 0xCF}}, 0, 1},
        {"reset by 0", "\x1b[1;32m\x1b[0mN", {{0, 0, 'N', 0x07}}, 0, 1},
        {"reset by empty SGR", "\x1b[1;32m\x1b[mN", {{0, 0, 'N', 0x07}}, 0, 1},
        {"empty first parameter", "\x1b[;1mB", {{0, 0, 'B', 0x0F}}, 0, 1},
        {"reverse video", "\x1b[7mR", {{0, 0, 'R', 0x70}}, 0, 1},
        {"bold off", "\x1b[1;36m\x1b[22mC", {{0, 0, 'C', 0x03}}, 0, 1},
        {"cursor position", "\x1b[5;10HX", {{4, 9, 'X', 0x07}}, 4, 10},
        {"cursor position with f", "\x1b[3;4fX", {{2, 3, 'X', 0x07}}, 2, 4},
        {"home", "AB\x1b[HX", {{0, 0, 'X', 0x07}}, 0, 1},
        {"position clamped to the window", "\x1b[99;99H", {}, 18, 79},
        {"up and right", "\x1b[5;5H\x1b[2A\x1b[3CX", {{2, 7, 'X', 0x07}}, 2, 8},
        {"down and left", "\x1b[5;5H\x1b[B\x1b[2DX", {{5, 2, 'X', 0x07}}, 5, 3},
        {"moves stop at the edges", "\x1b[9A\x1b[9DX", {{0, 0, 'X', 0x07}}, 0, 1},
        {"save and restore", "AB\x1b[s\x1b[10;10HZ\x1b[uC", {{0, 2, 'C', 0x07}, {9, 9, 'Z', 0x07}}, 0, 3},
        {"private sequences swallowed", "\x1b[?25lA", {{0, 0, 'A', 0x07}}, 0, 1},
        {"character set choice swallowed", "\x1b(BA", {{0, 0, 'A', 0x07}}, 0, 1},
        {"two-byte sequence swallowed", "\x1b" "7A", {{0, 0, 'A', 0x07}}, 0, 1},
        {"unknown final byte swallowed", "\x1b[6nA", {{0, 0, 'A', 0x07}}, 0, 1},
        {"CAN cancels a sequence", "\x1b[31\x18" "A", {{0, 0, 'A', 0x07}}, 0, 1},
        {"a control inside a sequence acts", "\x1b[1\r\nmA", {{1, 0, 'A', 0x0F}}, 1, 1},
        {"text byte breaks a sequence", "\x1b[3\xc9", {{0, 0, '\xc9', 0x07}}, 0, 1},
        {"CR as new line", "AB\rC", {{1, 0, 'C', 0x07}}, 1, 1, CarriageReturn::NewLine},
        {"CR LF still one line", "AB\r\nC", {{1, 0, 'C', 0x07}}, 1, 1, CarriageReturn::NewLine},
        {"LF alone in CR mode", "AB\nC", {{1, 2, 'C', 0x07}}, 1, 3, CarriageReturn::NewLine},
    };
    for (const Case& c : cases) {
        ScreenBuffer screen;
        AnsiMirror mirror(screen);
        // Set before feeding, since it decides what CR does. As a new line, CR goes down by itself
        // and the LF right after it adds no second line.
        mirror.set_carriage_return(c.mode);
        mirror.feed(c.input);
        for (const Cell& cell : c.cells) {
            // The character is the low byte of the cell. The cast matters for '\xc9', which is
            // negative where char is signed and would never equal 0xC9.
            EXPECT_EQ(screen.cell(cell.row, cell.column) & 0xFF, static_cast<std::uint8_t>(cell.character))
                << c.name << " at " << cell.row << "," << cell.column;
            EXPECT_EQ(screen_attribute(screen, cell.row, cell.column), cell.attribute) << c.name;
        }
        EXPECT_EQ(screen.cursor_row(), c.cursor_row) << c.name;
        EXPECT_EQ(screen.cursor_column(), c.cursor_column) << c.name;
        EXPECT_FALSE(mirror.in_sequence()) << c.name;
    }
}

TEST(AnsiMirror, ErasingStaysInsideTheWindow) {
    ScreenBuffer screen;
    // Fills all 25 rows, so erased cells can be told from untouched ones both inside and below the
    // window.
    screen.fill(0, 0, 24, 79, '#', 0x07);
    AnsiMirror mirror(screen);
    mirror.feed("\x1b[44m\x1b[2J");
    EXPECT_EQ(screen_text(screen, 0, 0, 3), "   ");
    // Erased cells take the current colours: a blue background under the default foreground is
    // 0x17.
    EXPECT_EQ(screen_attribute(screen, 18, 79), 0x17);
    EXPECT_EQ(screen_text(screen, 19, 0, 3), "###");   // the status area is not the caller's
    EXPECT_EQ(screen.cursor_row(), 0);

    // Six letters leave the cursor at column 6 and four steps left bring it to 2, so erasing to
    // the end of the line keeps "AB".
    mirror.feed("\x1b[0mABCDEF\x1b[4D\x1b[K");
    EXPECT_EQ(screen_text(screen, 0, 0, 7), "AB     ");
    // The cursor is still at column 2; this erases from the start of the line up to and including
    // it.
    mirror.feed("\x1b[1K");
    EXPECT_EQ(screen_text(screen, 0, 0, 4), "    ");

    screen.fill(0, 0, 18, 79, '#', 0x07);
    // Row 2, column 4: everything from there to the end of the window goes, while four characters
    // of that row and the rows above stay.
    mirror.feed("\x1b[3;5H\x1b[J");
    EXPECT_EQ(screen_text(screen, 2, 0, 6), "####  ");
    EXPECT_EQ(screen_text(screen, 18, 75, 5), "     ");
    EXPECT_EQ(screen_text(screen, 1, 0, 3), "###");
}

TEST(AnsiMirror, ScrollsTheWindowWithTheScrollAttribute) {
    ScreenBuffer screen;
    screen.write_text(19, 0, "status", 0x30);
    AnsiMirror mirror(screen);
    // The window has 19 rows, so 18 line breaks take the cursor from row 0 to row 18 and only the
    // last one scrolls.
    for (int line = 0; line < 19; ++line) mirror.feed(std::string(1, static_cast<char>('a' + line)) + "\r\n");
    // The 19th line break scrolled: "a" is gone, "s" (line 18) moved up one row, row 18 is new.
    EXPECT_EQ(screen_text(screen, 0, 0, 1), "b");
    EXPECT_EQ(screen_text(screen, 17, 0, 1), "s");
    EXPECT_EQ(screen_text(screen, 18, 0, 1), " ");
    EXPECT_EQ(screen_attribute(screen, 18, 0), AnsiMirror::kScrollAttribute);
    EXPECT_EQ(screen_text(screen, 19, 0, 6), "status");
    EXPECT_EQ(screen.cursor_row(), 18);

    // Writing into the last column wraps to the next row.
    mirror.feed(std::string(80, 'w') + "X");
    // The 80 letters filled row 18, and running on past its end scrolled them up to row 17.
    EXPECT_EQ(screen_text(screen, 17, 79, 1), "w");
    EXPECT_EQ(screen_text(screen, 18, 0, 1), "X");
}

TEST(AnsiMirror, SplitHalvesKeepTheirOwnCursorsAndScrolling) {
    ScreenBuffer screen;
    // Row 9 belongs to neither window and holds the divider. The starting row and column are
    // screen positions, so the lower window begins at row 10, not 0.
    TextWindow upper{.top = 0, .left = 0, .bottom = 8, .right = 79, .row = 0, .column = 0};
    TextWindow lower{.top = 10, .left = 0, .bottom = 18, .right = 79, .row = 10, .column = 0};
    AnsiMirror caller(screen, upper);
    AnsiMirror sysop(screen, lower);
    screen.write_text(9, 0, "=====", 0x0E);
    caller.feed("hello");
    sysop.feed("hi\r\n");
    // The screen's cursor was last moved by the other mirror, yet this text continues after
    // "hello" because each mirror keeps its own position.
    caller.feed(" there");
    EXPECT_EQ(screen_text(screen, 0, 0, 11), "hello there");
    EXPECT_EQ(screen_text(screen, 10, 0, 2), "hi");
    // With the break after "hi" this makes 13: eight reach row 18 and five scroll, which pushes
    // "hi" out of the lower half.
    for (int line = 0; line < 12; ++line) sysop.feed("x\r\n");
    EXPECT_EQ(screen_text(screen, 0, 0, 5), "hello");   // the other half does not move
    EXPECT_EQ(screen_text(screen, 9, 0, 5), "=====");
    EXPECT_EQ(screen_text(screen, 10, 0, 1), "x");
    EXPECT_EQ(screen.cursor_row(), 18);
    // Home is the corner of the mirror's own window. Taken as the corner of the screen, Y would
    // overwrite the 'h' of "hello".
    sysop.feed("\x1b[HY\x1b[2J");
    EXPECT_EQ(screen_text(screen, 10, 0, 1), " ");
    EXPECT_EQ(screen_text(screen, 0, 0, 5), "hello");
}

TEST(AnsiMirror, OverlongSequencesAreDroppedWhole) {
    // Each sequence must be swallowed up to its final byte. If the mirror gave up halfway, the
    // rest would show as text in front of the 'A'.
    const std::vector<std::string> hostile{
        "\x1b[" + std::string(200, '1') + "mA",                           // huge number
        "\x1b[" + std::string(40, ';') + "31mA",                          // too many parameters
        "\x1b[" + std::string(40, '1') + ";" + std::string(40, '2') + "HA",
        "\x1b(" + std::string(100, '!') + "BA",
    };
    for (const std::string& input : hostile) {
        ScreenBuffer screen;
        AnsiMirror mirror(screen);
        mirror.feed(input);
        EXPECT_EQ(screen_text(screen, 0, 0, 2), "A ") << input.substr(0, 10);
        // The 31 behind too many separators must not turn the text red.
        EXPECT_EQ(screen_attribute(screen, 0, 0), 0x07);
        EXPECT_FALSE(mirror.in_sequence());
    }
}

TEST(AnsiMirror, RandomStreamsNeverLeaveTheWindowOrWedge) {
    // The fixed seed makes a failing run repeatable, and since the generator lives outside the
    // loop each round goes on with new bytes.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 50; ++round) {
        ScreenBuffer screen;
        screen.write_text(19, 0, "status", 0x30);
        AnsiMirror mirror(screen);
        std::string junk;
        // About one byte in six is forced to ESC (40 of 256), so sequences start often; the others
        // are drawn again from the full range.
        for (int i = 0; i < 2000; ++i) junk.push_back(static_cast<char>(byte(random) < 40 ? '\x1b' : byte(random)));
        mirror.feed(junk);
        ASSERT_EQ(screen_text(screen, 19, 0, 6), "status");
        // CAN ends whatever sequence was open; text shows again after it.
        mirror.feed("\x18\x1b[0m\x1b[HOK");
        EXPECT_EQ(screen_text(screen, 0, 0, 2), "OK");
        EXPECT_FALSE(mirror.in_sequence());
    }
}

TEST(AnsiMirror, MoveCursorAndWindowChangesAreClamped) {
    ScreenBuffer screen;
    AnsiMirror mirror(screen);
    mirror.move_cursor(22, 5);
    EXPECT_EQ(mirror.window().row, 18);
    mirror.feed("Z");
    EXPECT_EQ(screen_text(screen, 18, 5, 1), "Z");
    // No cursor is given here. The old one, at row 18 and column 6 after the Z, is pulled to the
    // nearest cell of the new window, row 4 and column 10.
    mirror.set_window(TextWindow{.top = 2, .left = 10, .bottom = 4, .right = 20});
    mirror.feed("Q");
    EXPECT_EQ(screen_text(screen, 4, 10, 1), "Q");
}

}  // namespace
}  // namespace zq::platform
