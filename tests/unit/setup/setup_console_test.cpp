/*
 * Text printed to a SetupConsole is checked on its 80 by 25 screen, and read_line is run on
 * scripted keys. Both work on the same screen and cursor, so typed input continues where the
 * prompt ended.
 */
#include "setup/setup_console.h"

#include <gtest/gtest.h>

#include "scripted_console.h"

namespace zq::setup {
namespace {

using testing::screen_row;
using testing::ScriptedConsole;

TEST(SetupConsole, TextFlowsWrapsAndScrolls) {
    ScriptedConsole console;
    console.print("first\nsecond");
    EXPECT_EQ(screen_row(console.screen(), 0).substr(0, 5), "first");
    EXPECT_EQ(console.screen().cursor_row(), 1);
    EXPECT_EQ(console.screen().cursor_column(), 6);
    console.print("\n" + std::string(85, 'w'));
    // 85 letters fill row 2 with 80, and the other 5 wrap to row 3.
    EXPECT_EQ(screen_row(console.screen(), 2), std::string(80, 'w'));
    EXPECT_EQ(screen_row(console.screen(), 3).substr(0, 6), "wwwww ");
    for (int line = 0; line < 30; ++line) console.print("\nline " + std::to_string(line));
    EXPECT_EQ(screen_row(console.screen(), 24).substr(0, 8), "line 29 ");
    EXPECT_EQ(screen_row(console.screen(), 23).substr(0, 8), "line 28 ");
    console.clear();
    EXPECT_EQ(screen_row(console.screen(), 24), std::string(80, ' '));
}

TEST(SetupConsole, LineInputEchoesErasesAndStopsAtItsLength) {
    ScriptedConsole console;
    console.print("Name: ");
    // Backspace on an empty line rings, "b" is erased, and "acd" then fills the three places.
    console.type("\bab\bcdef\r");
    const auto line = read_line(console, 3);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "acd");
    EXPECT_EQ(console.bells, 3);   // backspace on nothing, "e" and "f" past the length
    EXPECT_EQ(screen_row(console.screen(), 0).substr(0, 10), "Name: acd ");
    EXPECT_EQ(console.screen().cursor_row(), 1);
    // Missing keys give no value, which differs from an empty line.
    EXPECT_FALSE(read_line(console, 3)) << "no keys left";
}

}  // namespace
}  // namespace zq::setup
