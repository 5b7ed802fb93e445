#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <set>

namespace zq::platform {
namespace {

TEST(TerminalRenderer, AttributesBecomeCursesColours) {
    // PC colour bits are blue-green-red, curses numbers them red-green-blue.
    EXPECT_EQ(cell_style(0x07), (CellStyle{7, 0, false, false}));
    EXPECT_EQ(cell_style(0x1E), (CellStyle{3, 4, true, false}));    // yellow on blue
    EXPECT_EQ(cell_style(0xCF), (CellStyle{7, 1, true, true}));     // blinking bright white on red
    EXPECT_EQ(cell_style(0x01), (CellStyle{4, 0, false, false}));
    EXPECT_EQ(cell_style(0x04), (CellStyle{1, 0, false, false}));
    EXPECT_EQ(cell_style(0x06), (CellStyle{3, 0, false, false}));   // brown is dark yellow
}

TEST(TerminalRenderer, ColourPairsAreDistinctAndFitTheTerminal) {
    std::set<int> eight;
    for (int foreground = 0; foreground < 8; ++foreground) {
        for (int background = 0; background < 8; ++background) eight.insert(colour_pair_index(foreground, background));
    }
    EXPECT_EQ(eight.size(), 64u);
    EXPECT_EQ(*eight.begin(), 0);
    EXPECT_EQ(*eight.rbegin(), 63);   // fits the 64 pairs of an eight-colour terminal
    EXPECT_EQ(colour_pair_index(7, 0), 0);

    std::set<int> sixteen;
    for (int foreground = 0; foreground < 16; ++foreground) {
        for (int background = 0; background < 8; ++background) sixteen.insert(colour_pair_index(foreground, background));
    }
    EXPECT_EQ(sixteen.size(), 128u);
    EXPECT_EQ(*sixteen.rbegin(), 127);
}

}  // namespace
}  // namespace zq::platform
