/*
 * Draws the waiting screen on a ConsoleBoard and reads back text, attributes and cells by row and
 * column. The cases cover the full layout, paging through the recent callers, a statistics file
 * that cannot be opened, and clearing and resetting the screen. Each test builds its own board, so
 * no page number or old text passes from one to the next.
 */
#include "console/waiting_screen.h"
#include "node/console_text.h"

#include <gtest/gtest.h>

#include "console_board.h"

namespace zq::console {
namespace {

TEST(WaitingScreen, TheBoardTheHelpAndTheRecentCallers) {
    testing::ConsoleBoard b;
    b.waiting();
    b.write_recent_callers(20);
    b->config.modem_port = 2;
    b->host.com[2] = "telnet:127.0.0.1:2323";
    waiting_screen_show(*b);

    EXPECT_EQ(b.text_at(0, 0, 50), " BBS Name:  THE TEST BOARD                        ");
    EXPECT_EQ(b.text_at(0, 51, 27), "    Recent Callers:        ");
    EXPECT_EQ(b.text_at(1, 0, 21), " Sysop:     SAM SYSOP");   // the value covers the label's last blank
    EXPECT_EQ(b.text_at(2, 0, 50), " Status:    Waiting for Call                      ");
    EXPECT_EQ(b.text_at(3, 0, 50), std::string(50, '\xCD'));
    EXPECT_EQ(b.text_at(4, 0, 50), " Keyboard Inputs:        Space:   Local Logon     ");
    EXPECT_EQ(b.text_at(5, 0, 50), " F1/F2:  This Screen     Home:    Keyboard On/Off ");
    EXPECT_EQ(b.text_at(8, 0, 50), " ALT-S:  Sysop Avail/Not Page-Up: Increase Access ");
    EXPECT_EQ(b.text_at(15, 0, 50), " ALT-T:  Terminal Mode   ALT-H:   Hangup NOW      ");
    EXPECT_EQ(b.text_at(16, 0, 50), "       ZQ-BBS Version  3.2A Dated: 05/21/91       ");
    EXPECT_EQ(b.text_at(17, 0, 50), std::string(50, ' '));
    // Where callers reach the node.
    EXPECT_EQ(b.text_at(18, 0, 50), " Line:  COM2 telnet 127.0.0.1:2323                ");

    // The help text takes columns 0 to 49 and the callers start at column 51, so column 50 carries
    // the divider. There are 18 rows beside it, so 18 of the 20 callers written fit on the first
    // page.
    for (int row = 1; row <= 18; ++row) EXPECT_EQ(b.text_at(row, 50, 1), "\xBA") << row;
    EXPECT_EQ(b.text_at(1, 51, 28), "  1 2-CALLER 1              ");
    EXPECT_EQ(b.text_at(18, 51, 28), " 18 2-CALLER 18             ");

    // The high four bits of an attribute are the background and the low four the foreground: 0x1F
    // is bright white on blue, 0x0B bright cyan on black.
    EXPECT_EQ(b.attribute_at(0, 1), 0x03);      // help label
    EXPECT_EQ(b.attribute_at(0, 12), 0x0B);     // help value
    EXPECT_EQ(b.attribute_at(1, 55), 0x1F);     // recent callers
    EXPECT_EQ(b.attribute_at(16, 3), 0x1F);     // the version rows on the callers' background
    EXPECT_FALSE(b->console.waiting_screen_stale);
}

TEST(WaitingScreen, NoStatusLineOnceSomeoneIsNamed) {
    testing::ConsoleBoard b;
    b.waiting();
    b->call.caller_name = "JOHN DOE";
    // The old text shows that row 2 is blanked when the status is left out; on an empty screen a
    // skipped row would pass as well.
    b->screen.write_text(2, 0, "old text", 0x07);
    waiting_screen_show(*b);
    EXPECT_EQ(b.text_at(2, 0, 8), std::string(8, ' '));
}

TEST(WaitingScreen, PagesOfRecentCallers) {
    testing::ConsoleBoard b;
    b.waiting();
    b.write_recent_callers(100);
    struct Step {
        int step;
        int page;
        const char* first_row;
    };
    // The steps run in order on one board, each starting from the page the last one left. With 18
    // callers to a page, page p begins at caller 18 * p + 1, so page 4 begins at 73.
    const Step steps[] = {
        {+1, 1, " 19 2-CALLER 19 "}, {+1, 2, " 37 2-CALLER 37 "}, {+1, 3, " 55 2-CALLER 55 "},
        {+1, 4, " 73 2-CALLER 73 "}, {+1, 4, " 73 2-CALLER 73 "},   // the last page stays
        {-4, 0, "  1 2-CALLER 1  "}, {-1, 0, "  1 2-CALLER 1  "},   // and so does the first
    };
    for (const Step& s : steps) {
        page_recent_callers(*b, s.step);
        EXPECT_EQ(b->console.stats_page, s.page);
        EXPECT_EQ(b.text_at(1, 51, 16), s.first_row);
    }
    EXPECT_EQ(b.text_at(18, 51, 16), " 18 2-CALLER 18 ");
}

TEST(WaitingScreen, AStatisticsFileThatCannotBeOpenedKeepsThePage) {
    testing::ConsoleBoard b;
    b.waiting();
    b->config.bbs_path = b.t.folder.dir() + "missing/";
    page_recent_callers(*b, +1);
    EXPECT_EQ(b->console.stats_page, 0);
    EXPECT_EQ(b.text_at(22, 30, 25), "Statistics file not found");
}

TEST(WaitingScreen, ClearingTakesTheAttributeOfTheRowBelow) {
    testing::ConsoleBoard b;
    b->screen.fill(0, 0, 24, 79, 'x', 0x07);
    // Only this cell carries 0x1E, so finding it in rows 0 to 18 proves where the attribute came
    // from. A cell holds the attribute above the character: 0x1E20 is a blank (0x20) in 0x1E.
    b->screen.put_cell(19, 0, 'x', 0x1E);
    console_clear_caller_area(*b);
    EXPECT_EQ(b->screen.cell(0, 0), 0x1E20);
    EXPECT_EQ(b->screen.cell(18, 79), 0x1E20);
    // Row 19 lends its attribute but keeps its own characters; the mask leaves only the character
    // byte.
    EXPECT_EQ(b->screen.cell(19, 1) & 0xFF, 'x');

    console_reset(*b);
    EXPECT_EQ(b->screen.cell(5, 5), 0x0720);
    EXPECT_EQ(b.text_at(20, 0, 7), " Name: ");
    EXPECT_EQ(b->screen.cursor_row(), 0);
    EXPECT_EQ(b->screen.cursor_column(), 0);
}

}  // namespace
}  // namespace zq::console
