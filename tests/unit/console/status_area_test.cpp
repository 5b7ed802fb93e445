/*
 * Draws the sysop's status area on the local screen and checks it cell by cell, along with the
 * helpers that choose its colours, rate text and sysop hours. OnLine gives a caller whose times
 * are fixed relative to the test clock, so the durations on screen can be worked out exactly.
 * status_area_draw paints the rows directly, a console poll refreshes them once they have been
 * shown, and status_area_show also drives the timed exit. The last tests therefore move the clock
 * between calls and follow the exit from arming to warning to the end of the program.
 */
#include "console/status_area.h"

#include <gtest/gtest.h>

#include "bulletins/caller_status.h"
#include "console_board.h"
#include "node/console_poll.h"
#include "node/exit.h"
#include "platform/clock.h"
#include "text_matchers.h"

namespace zq::console {
namespace {

// The call began 65 seconds ago with an allowance of 3600 seconds, and 600 seconds were used
// earlier in the day. These figures give the totals and remaining times expected below, so
// changing one here changes several tests.
struct OnLine : testing::ConsoleBoard {
    std::int64_t now = 0;
    OnLine() {
        now = t.clock.local_seconds();
        caller("JOHN Q SMITHERSONS");
        t->call.caller_level = 5;
        t->call.rate_index = 2;
        t->call.call_start = now - 65;
        t->call.time_allowance = t->call.call_start + 3600;
        t->limits.seconds_used_earlier = 600;
        t->user.previous_call = now - 86400;
        t->user.record.uploads = 7;
        t->user.record.downloads = 12;
        t->stats.record.calls_today = 42;
    }
};

TEST(StatusArea, ACallerOnLineAtTheColumns) {
    OnLine b;
    status_area_draw(*b);
    // The name has 18 characters, but the field from column 7 to the next label at column 24 holds
    // 17, so the final S is cut.
    EXPECT_EQ(b.text_at(20, 0, 40), " Name: JOHN Q SMITHERSONKeyBoard:  On  \xBA");
    EXPECT_EQ(b.text_at(21, 0, 40), " Baud Rate:  2400-Port2 Sysop:     No  \xBA");
    EXPECT_EQ(b.text_at(22, 0, 40), " Access Level:  05      Log:       Yes \xBA");
    EXPECT_EQ(b.text_at(23, 0, 40), " Nbr Uploads:   007     Printer:   No  \xBA");
    EXPECT_EQ(b.text_at(24, 0, 40), " Nbr Downloads: 012     # Calls:   042 \xBA");
    EXPECT_EQ(b.text_at(20, 40, 39), " Time On:      " + platform::date_text(b.now - 65));
    EXPECT_EQ(b.text_at(21, 40, 39), " Last On:      " + platform::date_text(b.now - 86400));
    // 600 seconds from earlier plus 65 in this call make 665, or 11 minutes 5 seconds.
    EXPECT_EQ(b.text_at(22, 40, 24), " Total Today:  00:11:05 ");
    // Time used earlier is taken off as well: 3600 - 65 - 600 = 2935 seconds, or 48 minutes 55
    // seconds.
    EXPECT_EQ(b.text_at(23, 40, 24), " Remaining:    00:48:55 ");
    EXPECT_EQ(b.text_at(24, 40, 39), " Current Time: " + platform::date_text(b.now));
    // Only the labels and units of memory and disk are compared, not the figures between them,
    // which depend on the machine running the test.
    EXPECT_EQ(b.text_at(22, 64, 8), "Memory: ");
    EXPECT_EQ(b.text_at(22, 75, 4), "  KB");
    EXPECT_EQ(b.text_at(23, 64, 7), "Disk:  ");
    EXPECT_EQ(b.text_at(23, 77, 2), "KB");

    // A text stored in the session replaces the date worked out from previous_call.
    b->session.last_call_text = "Mon Dec 21 10:00:00 2026";
    status_area_draw(*b);
    EXPECT_EQ(b.text_at(21, 55, 24), "Mon Dec 21 10:00:00 2026");

    // Row 19 is the frame; the join with the waiting screen's bar only while waiting.
    EXPECT_EQ(b.text_at(19, 38, 3), "\xCD\xCB\xCD");
    EXPECT_EQ(b.text_at(19, 50, 1), "\xCD");
    // Labels in the plain colour, values in its bright variant.
    EXPECT_EQ(b.attribute_at(20, 1), 0x06);
    // Column 7 is the first letter of the name, so it carries the value colour while its label at
    // column 1 does not.
    EXPECT_EQ(b.attribute_at(20, 7), 0x0E);
    EXPECT_EQ(b.attribute_at(24, 55), 0x0E);
}

TEST(StatusArea, TheCursorStaysInTheCallersText) {
    OnLine b;
    // The local screen also shows the caller's session, so drawing must put the cursor back or the
    // next text would land in the status rows.
    b->screen.set_cursor(7, 33);
    status_area_draw(*b);
    EXPECT_EQ(b->screen.cursor_row(), 7);
    EXPECT_EQ(b->screen.cursor_column(), 33);
}

TEST(StatusArea, WhileWaitingTheIndicatorsAndNoTimes) {
    struct Case {
        bool comments, files, mail, answers;
        const char* row20;
        const char* row21;
    };
    // Comments and files share row 20, mail and answers row 21. Each flag has its own place after
    // the N/A, and blanks fill the space when it is unset, so an old indicator is overwritten.
    const Case cases[] = {
        {false, false, false, false, "N/A                     ", "N/A                     "},
        {true, true, false, false, "N/A New Cmts   New Files", "N/A                     "},
        {false, false, true, true, "N/A                     ", "N/A New Mail   New Ansrs"},
    };
    for (const Case& c : cases) {
        testing::ConsoleBoard b;
        b.waiting();
        // An allowance lying in the future is set on purpose: the times must still read zero when
        // no caller is on line.
        b->call.time_allowance = b.t.clock.local_seconds() + 5000;
        b->stats.new_comments = c.comments;
        b->stats.new_files = c.files;
        b->stats.new_mail = c.mail;
        b->stats.new_answers = c.answers;
        status_area_draw(*b);
        EXPECT_EQ(b.text_at(20, 55, 24), c.row20);
        EXPECT_EQ(b.text_at(21, 55, 24), c.row21);
        EXPECT_EQ(b.text_at(22, 55, 9), "00:00:00 ");
        EXPECT_EQ(b.text_at(23, 55, 9), "00:00:00 ");
        EXPECT_EQ(b.text_at(19, 50, 1), "\xCA");
        EXPECT_EQ(b.text_at(20, 7, 17), "System Available ");
    }
}

TEST(StatusArea, TheSwitchesShown) {
    struct Case {
        bool delayed_exit, available, keyboard, logging, printer;
        int start, stop;
        const char* sysop;
        const char* log;
        const char* keyboard_text;
        const char* printer_text;
    };
    // The test clock reads 13:51.
    const Case cases[] = {
        {true, true, true, true, false, 1800, 2200, "DLX ", "Yes ", "On  ", "No  "},
        {false, true, false, false, true, 1800, 2200, "Yes ", "No  ", "Off ", "Yes "},
        {false, false, true, true, false, 1300, 1400, "Yes ", "Yes ", "On  ", "No  "},
        {false, false, true, true, false, 2200, 1300, "No  ", "Yes ", "On  ", "No  "},
    };
    for (const Case& c : cases) {
        OnLine b;
        b->console.delayed_exit = c.delayed_exit;
        b->console.sysop_available = c.available;
        b->console.keyboard_on = c.keyboard;
        b->console.logging_on = c.logging;
        b->console.printer_on = c.printer;
        b->config.sysop_available_start = c.start;
        b->config.sysop_available_stop = c.stop;
        status_area_draw(*b);
        EXPECT_EQ(b.text_at(21, 35, 4), c.sysop);
        EXPECT_EQ(b.text_at(22, 35, 4), c.log);
        EXPECT_EQ(b.text_at(20, 35, 4), c.keyboard_text);
        EXPECT_EQ(b.text_at(23, 35, 4), c.printer_text);
    }
}

TEST(StatusArea, SysopHoursAcrossMidnight) {
    core::BbsConfig config;
    struct Case {
        int start, stop, now;
        bool available;
    };
    // Times are hours and minutes written as one number, so 30 is half past midnight. Both ends
    // belong to the period. A start later than the stop runs over midnight, which makes 2300 and
    // 30 fall within 2200 to 600. Equal start and stop mean no hours at all, even at that very
    // minute.
    const Case cases[] = {
        {1800, 2200, 1759, false}, {1800, 2200, 1800, true}, {1800, 2200, 2200, true}, {1800, 2200, 2201, false},
        {2200, 600, 2300, true},   {2200, 600, 30, true},    {2200, 600, 1200, false}, {900, 900, 900, false},
    };
    for (const Case& c : cases) {
        config.sysop_available_start = c.start;
        config.sysop_available_stop = c.stop;
        EXPECT_EQ(bulletins::sysop_available_by_time(config, c.now), c.available) << c.start << "-" << c.stop << " " << c.now;
    }
}

TEST(StatusArea, ColourCodes) {
    struct Case {
        std::uint16_t code;
        bool monochrome;
        std::uint8_t label, value;
    };
    // The attribute comes from the high byte of the code, and a label is the value without the
    // bright bit: 0x1F gives 0x17. Foregrounds 0 and 1 are replaced by 7 with the bright bit kept,
    // so 0x09 becomes 0x0F for a value and 0x07 for a label. On a monochrome screen the background
    // becomes 7, turning 0x0E into 0x7E.
    const Case cases[] = {
        {0x0E00, false, 0x06, 0x0E}, {0x1F00, false, 0x17, 0x1F}, {0x0100, false, 0x07, 0x07},
        {0x0900, false, 0x07, 0x0F}, {0x0000, false, 0x07, 0x07}, {0x0E00, true, 0x76, 0x7E},
    };
    for (const Case& c : cases) {
        testing::ConsoleBoard b;
        b->host.monochrome = c.monochrome;
        EXPECT_EQ(local_attribute(*b, c.code, Shade::Label), c.label) << std::hex << c.code;
        EXPECT_EQ(local_attribute(*b, c.code, Shade::Value), c.value) << std::hex << c.code;
    }
    EXPECT_EQ(rate_text(0), "  300");
    EXPECT_EQ(rate_text(6), "38400");
    // An index past the last rate gives five blanks, the same width as the other texts, so the
    // columns after it do not move.
    EXPECT_EQ(rate_text(7), "     ");
}

TEST(StatusArea, KeptCurrentDuringTheCallOnceShown) {
    OnLine b;
    console_poll(*b);
    EXPECT_EQ(b.text_at(20, 7, 4), std::string(4, ' ')) << "not drawn before anyone showed it";
    status_area_draw(*b);
    // Two seconds later 667 seconds are used and 2933 remain, and the poll alone must bring both
    // onto the screen.
    b.t.clock.advance_ms(2000);
    console_poll(*b);
    EXPECT_EQ(b.text_at(22, 55, 9), "00:11:07 ");
    EXPECT_EQ(b.text_at(23, 55, 9), "00:48:53 ");
}

TEST(StatusArea, TheTimedExitWarnsThenSavesTheCallerAndEnds) {
    OnLine b;
    // The hour must still lie ahead at the first call. That call only arms the event and sends
    // nothing to the caller.
    b->config.auto_exit_hour = 14;                  // the clock reads 13:51
    status_area_show(*b);
    EXPECT_TRUE(b->session.timed_event.armed);
    EXPECT_EQ(b.line->output(), "");

    b.t.clock.advance_ms(10 * 60 * 1000);           // 14:01
    b.line->type("\r");
    status_area_show(*b);
    EXPECT_THAT(b.line->output(), ::testing::HasSubstr("Warning: System Shutdown in Three Minutes for Timed Event\a"));
    status_area_show(*b);                           // within the three minutes nothing more
    EXPECT_THAT(b.line->output(), ::testing::Not(::testing::HasSubstr("System Shutdown Time Reached")));

    // One second more than the three minutes that were announced, so the next call finds the time
    // used up.
    b.t.clock.advance_ms(181 * 1000);
    b.line->drop_carrier_after_output(40);     // the modem lets go once the line is dropped
    try {
        status_area_show(*b);
        // FAIL does not throw a ProgramExit, so returning normally cannot be mistaken for the
        // expected end.
        FAIL() << "the program did not end";
    } catch (const core::ProgramExit& exit) {
        EXPECT_EQ(exit.code, ExitCode::AutoExit);
    }
    EXPECT_THAT(b.line->output(), ::testing::HasSubstr("System Shutdown Time Reached\a"));
    ASSERT_EQ(b.users().size(), 1u);
    // The file keeps all 18 characters; only the screen field shortens the name.
    EXPECT_EQ(b.users()[0].name.text(), "JOHN Q SMITHERSONS");
    EXPECT_FALSE(b->call.connected());
    EXPECT_TRUE(b->session.call_recorded);     // counted and logged like any ended call
}

TEST(StatusArea, AnHourZeroNeverArms) {
    OnLine b;
    // Zero switches the timed exit off and is not taken as midnight.
    b->config.auto_exit_hour = 0;
    status_area_show(*b);
    EXPECT_FALSE(b->session.timed_event.armed);
}

}  // namespace
}  // namespace zq::console
