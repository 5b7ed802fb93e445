/*
 * Runs the bulletin menu, the news and the caller's status page against a test board with a
 * scripted caller, and looks for the expected text in what was sent. Files are written into the
 * board's folder first, and replies are queued before the call, because the function under test
 * runs to its end without returning to the test. Whether a file counts as new depends on its
 * change time and the caller's previous call, so several tests set the latter from the former.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "board.h"
#include "bulletins/bulletins.h"
#include "bulletins/caller_status.h"
#include "bulletins/news.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "platform/clock.h"
#include "text_matchers.h"

namespace zq::bulletins {
namespace {

struct BulletinBoard : testing::Board {
    BulletinBoard() {
        caller("ANN OTHER");
        t->config.max_idle_seconds = 60;
    }
    // Flushes first, so that text still held back for output is part of the result.
    std::string sent() {
        io::flush_output(*t);
        return line->output();
    }
    // The local time the file system gives the file.
    std::int64_t changed_at(std::string_view name) {
        // Starts out zeroed because a failed stat is recorded without ending the function, which
        // then still converts a defined time.
        struct stat info {};
        EXPECT_EQ(::stat(path(name).c_str(), &info), 0);
        return platform::to_local_seconds(info.st_mtime);
    }
};

TEST(Bulletins, NewSinceTheLastCallToTheMinute) {
    BulletinBoard b;
    b.write(b.path("NEWS001"), "news\r\n");
    std::int64_t changed = b.changed_at("NEWS001");
    struct Case {
        std::int64_t last_call;
        int level;
        int result;
    };
    for (const Case& c : {Case{changed, 5, 0},          // the same minute is not new
                          Case{changed - 60, 5, 1}, Case{changed + 60, 5, 0},
                          Case{changed + 60, 1, 1}}) {  // everything is new to a level-1 caller
        // Rounds the change time down to its minute and adds the case's offset. For a file changed
        // 40 seconds into a minute, offset 0 puts the call 40 seconds before the change, and the
        // file is still not new; offset -60 moves it to the minute before, and it is.
        b->user.previous_call = changed - changed % 60 + (c.last_call - changed);
        b->call.caller_level = c.level;
        EXPECT_EQ(is_new_since_last_call(*b, b->config.text_path + "NEWS001"), c.result) << c.last_call - changed;
    }
    // A missing file gives -1, which callers must keep apart from 0 for one that is there but not
    // new.
    EXPECT_EQ(is_new_since_last_call(*b, b->config.text_path + "NEWS002"), -1);
}

TEST(Bulletins, TheListStopsAtTheFirstMissingNumber) {
    BulletinBoard b;
    // BULL003 is left out, so the search for new ones ends before BULL004, while page 2A is listed
    // with its bulletin. Each file holds its own name, which makes it easy to find in the output.
    for (const char* name : {"BULL000", "BULL001", "BULL002", "BULL002A", "BULL004"}) b.write(b.path(name), name);
    b->user.previous_call = 0;   // everything changed since
    b.line->reply_to("? ", "4\r");
    b.line->reply_to("? ", "\r");
    bulletin_menu(*b);
    std::string out = b.sent();
    EXPECT_THAT(out, ::testing::HasSubstr("The Following Bulletins or Areas are New or Changed:   1     2     2A \r\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("BULL004"));   // still read when asked for
    EXPECT_THAT(b.caller_log(), ::testing::HasSubstr("4 BLTN"));
}

TEST(Bulletins, PagesFollowTheRememberedNumber) {
    struct Case {
        std::vector<std::string> answers;
        std::string shown;
    };
    // A letter alone is added to the number last asked for: after "5", "A" opens BULL005A. Before
    // a number has been given it is 0, so "A" opens BULL000A.
    for (const Case& c : {Case{{"5\r", "A\r"}, "PAGE 5A"}, Case{{"A\r"}, "PAGE 0A"}, Case{{"5B\r"}, "PAGE 5B"}}) {
        // A new board for each case, so that no number is remembered from the one before.
        BulletinBoard b;
        for (const char* name : {"BULL000", "BULL005"}) b.write(b.path(name), name);
        b.write(b.path("BULL005A"), "PAGE 5A");
        b.write(b.path("BULL005B"), "PAGE 5B");
        b.write(b.path("BULL000A"), "PAGE 0A");
        for (const std::string& answer : c.answers) b.line->reply_to("? ", answer);
        b.line->reply_to("? ", "\r");
        bulletin_menu(*b);
        EXPECT_THAT(b.sent(), ::testing::HasSubstr(c.shown)) << c.shown;
    }
}

// The menu is shown without pauses and a "C" lets one bulletin run on; neither may carry over
// into the next bulletin, which pauses by screenfuls again.
TEST(Bulletins, EachBulletinPausesAfreshAfterTheMenuAndAfterContinuous) {
    BulletinBoard b;
    std::string long_text;
    for (int i = 1; i <= 60; ++i) long_text += "line " + std::to_string(i) + "\r\n";
    b.write(b.path("BULL000"), "THE MENU\r\n");
    b.write(b.path("BULL001"), long_text);
    b.write(b.path("BULL002"), long_text);
    // The replies follow the prompts in order: bulletin 1 is let run on at its first pause,
    // bulletin 2 is continued at both of its pauses, and an empty reply leaves the menu.
    b.line->reply_to("Relist) ? ", "1\r");
    b.line->reply_to(io::kContinuePrompt, "C");
    b.line->reply_to("Relist) ? ", "2\r");
    b.line->reply_to(io::kContinuePrompt, "Y");
    b.line->reply_to(io::kContinuePrompt, "Y");
    b.line->reply_to("Relist) ? ", "\r");
    bulletin_menu(*b);
    std::string out = b.sent();
    std::size_t second = out.find("line 1\r\n", out.find("line 60"));
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_EQ(testing::count_of(out.substr(0, second), std::string(io::kContinuePrompt)), 1u);
    EXPECT_EQ(testing::count_of(out.substr(second), std::string(io::kContinuePrompt)), 2u);
}

// A level-1 caller has everything counted as new, so the list would name each bulletin; it is left
// out instead.
TEST(Bulletins, LevelOneCallersGetNoListOfNewOnes) {
    BulletinBoard b;
    b->call.caller_level = 1;
    b.write(b.path("BULL001"), "one");
    list_new_bulletins(*b);
    EXPECT_THAT(b.sent(), ::testing::Not(::testing::HasSubstr("New or Changed")));
}

TEST(News, AfterLogonOnlyTheNewOnesAndOnRequestAll) {
    BulletinBoard b;
    b.write(b.path("NEWS001"), "FIRST NEWS\r\n");
    // NEWS002 is missing on purpose: unlike the bulletin list, the news goes on past a gap in the
    // numbers.
    b.write(b.path("NEWS003"), "THIRD NEWS\r\n");
    // Two minutes are added so that the call also lies after NEWS003, which is written a moment
    // later.
    b->user.previous_call = b.changed_at("NEWS001") + 120;   // called since they were written
    show_news(*b, false);
    EXPECT_THAT(b.sent(), ::testing::Not(::testing::HasSubstr("NEWS")));

    // Enter is typed ahead for the pauses in the news.
    b.line->type("\r\r");
    show_news(*b, true);
    std::string out = b.sent();
    EXPECT_THAT(out, ::testing::HasSubstr("FIRST NEWS"));
    EXPECT_THAT(out, ::testing::HasSubstr("THIRD NEWS"));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("No News Found")));

    BulletinBoard empty;
    empty.line->type("\r");
    show_news(*empty, true);
    EXPECT_THAT(empty.sent(), ::testing::HasSubstr("No News Found"));
}

TEST(CallerStatus, TheCallAndTheOtherNodes) {
    BulletinBoard b;
    b->config.level_calls_per_day[4] = 3;
    b->user.record.uploads = 7;
    b->user.record.set_member(2, true);
    b->user.record.set_member(5, true);
    b->session.last_call_text = "Tue Dec 22 10:00:00 2026";
    b->stats.record.total_calls = 1234;
    // Equal start and stop times mean no sysop hours, so the page must not call the sysop
    // available.
    b->config.sysop_available_start = 0;
    b->config.sysop_available_stop = 0;
    // The length is given because the name is padded with zero bytes, where the string would
    // otherwise end: 9 characters and 3 zeros make 12.
    b.write((b->host.start_directory / "CHAT0").string(), std::string("BOB JONES\0\0\0", 12));
    b.line->type("\r");
    caller_status(*b);
    std::string out = b.sent();
    // The labels are compared with their padding, so the alignment of the page is checked as well.
    for (const char* text : {"Connected at:            ", "2400 Baud", "Caller:                  ", "ANN OTHER",
                             "Member of Conference(s): ", "You are Caller Number:   ", "1234",
                             "Maximum Calls per Day:   ", "Caller on Node 1:        ", "BOB JONES",
                             "Tue Dec 22 10:00:00 2026", "Connect Time: "})
        EXPECT_THAT(out, ::testing::HasSubstr(text)) << text;
    EXPECT_THAT(out, ::testing::HasSubstr("2 5"));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Subscription Expires")));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Sysop is Available")));
}

TEST(CallerStatus, SysopHours) {
    // Start and stop are hours and minutes written as one number, 1800 for 18:00. A start later
    // than the stop runs over midnight: 2200 to 200 includes 1:00 but not 12:00. With both at 900
    // there are no hours at all, not even the stop minute.
    struct Case {
        int start, stop, hour, minute;
        bool available;
    };
    // The stop minute still counts, as the console's status area shows it.
    for (const Case& c : {Case{1800, 2200, 19, 0, true}, Case{1800, 2200, 13, 0, false}, Case{2200, 200, 1, 0, true},
                          Case{2200, 200, 12, 0, false}, Case{1800, 2200, 22, 0, true}, Case{1800, 2200, 22, 1, false},
                          Case{2200, 200, 2, 0, true}, Case{900, 900, 9, 0, false}}) {
        BulletinBoard b;
        b->config.sysop_available_start = c.start;
        b->config.sysop_available_stop = c.stop;
        // Hour and minute alone are replaced, so the 59 seconds of kStart remain: the case at
        // 22:00 is tested at 22:00:59, the last second that still counts.
        platform::CalendarTime t = platform::calendar(testing::TestNode::kStart);
        t.hour = c.hour;
        t.minute = c.minute;
        b.t.clock.set_local_seconds(platform::local_seconds_of(t));
        EXPECT_EQ(sysop_is_available(*b), c.available) << c.start << "-" << c.stop << " at " << c.hour;
    }
}

}  // namespace
}  // namespace zq::bulletins
