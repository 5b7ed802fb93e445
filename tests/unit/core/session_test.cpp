/*
 * Checks the timed shutdown, the records written for a call, the time displays, and whole calls
 * run from logon to hang-up. A Board stands in for the node, its files, its clock and the caller's
 * line. The caller's keystrokes are queued before the code under test starts, because that code
 * then runs to its end without handing control back. Afterwards the tests read what the line
 * received, the node's own state and the files on disk. The ways out that end the program arrive
 * as ProgramExit, which the tests catch and turn into a status number.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "board.h"
#include "bulletins/session_screens.h"
#include "core/call_records.h"
#include "core/main_menu.h"
#include "core/session_loop.h"
#include "core/timed_event.h"
#include "formats/stats_file.h"
#include "io/caller_output.h"
#include "node/capture_log.h"
#include "node/exit.h"
#include "platform/clock.h"
#include "text_matchers.h"
#include "users/password.h"

namespace zq::core {
namespace {

// 2026-12-23 at hh:mm local time.
std::int64_t at(int hour, int minute, int days_later = 0) {
    // Only the hour, minute and second are replaced, so the date stays that of the test clock's
    // start. at(0, 30, 1) is therefore 00:30 on the following day.
    platform::CalendarTime t = platform::calendar(testing::TestNode::kStart);
    t.hour = hour;
    t.minute = minute;
    t.second = 0;
    return platform::local_seconds_of(t) + days_later * 86400;
}

// Output may still be held in the node's buffer when the code under test returns, so it is flushed
// before the line's record is read. Without the flush a search could miss the last text written.
std::string sent(testing::Board& b) {
    io::flush_output(*b);
    return b.line->output();
}

// The steps share one board and must stay in order, since timed_event_due remembers whether it is
// armed. With the hour at 3, the calls at 04:00 and 23:59 do not arm it. The call at 00:30 is
// before the hour and arms it while still answering false, and from 03:00 on the answer is true,
// still so at 09:00.
TEST(TimedEvent, ArmedOnlyBeforeTheHourThenDueFromIt) {
    testing::Board b;
    b->config.auto_exit_hour = 3;
    struct Step {
        std::int64_t time;
        bool due;
    };
    // Started after the hour: nothing until the clock has passed midnight.
    for (const Step& s : {Step{at(4, 0), false}, Step{at(23, 59), false}, Step{at(0, 30, 1), false},
                          Step{at(3, 0, 1), true}, Step{at(9, 0, 1), true}}) {
        b.t.clock.set_local_seconds(s.time);
        EXPECT_EQ(timed_event_due(*b), s.due) << platform::date_text(s.time);
    }
    testing::Board never;
    // Hour 0 means no timed event. The clock is set to 00:00 exactly, where a plain comparison of
    // hours would match.
    never->config.auto_exit_hour = 0;
    never.t.clock.set_local_seconds(at(0, 0));
    EXPECT_FALSE(timed_event_due(*never));
}

TEST(TimedEvent, WarnsAtTheFirstPromptAndShutsDownThreeMinutesLater) {
    testing::Board b;
    b->config.auto_exit_hour = 3;
    // The idle limit is set well above the 100-second gaps between the scripted keys, and the
    // allowance below runs to 05:00. Neither can end the call before the timed event does.
    b->config.max_idle_seconds = 900;
    b.caller("ANN OTHER");
    ASSERT_TRUE(users::set_caller_password(b->user, "SECRET"));
    b.t.clock.set_local_seconds(at(2, 58));
    b->call.call_start = at(2, 50);
    b->call.time_allowance = at(5, 0);
    // This call has an effect the test relies on: it arms the event before the hour. If the first
    // check came at 03:00, the event would not be armed and no warning would be given.
    EXPECT_FALSE(timed_event_due(*b));   // armed at 02:58

    b.t.clock.set_local_seconds(at(3, 0));
    b.line->type("\r");                                     // the warning's Enter
    b.line->type_at(b.t.clock.monotonic_ms() + 100'000, "T\r");   // a command before the three minutes
    // This T arrives at 03:03:20, past the three minutes. It is still carried out, and the
    // shutdown follows it, so the deadline does not break off a wait for input.
    b.line->type_at(b.t.clock.monotonic_ms() + 200'000, "T\r");   // and one after
    int code = 0;
    try {
        // The menu is expected to leave by ProgramExit. If it returned, code would stay 0 and the
        // check for 98 below would fail.
        main_menu(*b);
    } catch (const ProgramExit& exit) {
        code = exit_status(exit.code);
    }
    EXPECT_EQ(code, 98);
    std::string out = sent(b);
    EXPECT_EQ(testing::count_of(out, "Warning: System Shutdown in Three Minutes for Timed Event"), 1u);
    EXPECT_EQ(testing::count_of(out, "Time is:  "), 2u);   // both commands ran
    EXPECT_THAT(out, ::testing::HasSubstr("System Shutdown Time Reached"));
    // The call is saved and logged before the program ends.
    ASSERT_EQ(b.users().size(), 1u);
    // One log record is 120 bytes, so the size of the file gives the number of calls logged.
    EXPECT_EQ(b.read(b.path("ZQ-BBS.LOG")).size(), 120u);
}

// A name counts when it has at least two words, and an apostrophe is allowed in it. A leading plus
// sign or full stops rule it out. SYSOP counts although it is a single word.
TEST(CallRecords, NamesTheStatisticsCount) {
    struct Case {
        const char* name;
        bool counts;
    };
    for (const Case& c : {Case{"ANN OTHER", true}, Case{"ANN", false}, Case{"+ANN OTHER", false},
                          Case{"ANN O'NEIL", true}, Case{"A.N. OTHER", false}, Case{"SYSOP", true}})
        EXPECT_EQ(counts_in_statistics(c.name), c.counts) << c.name;
}

// begin_call_records opens the account of a call and the first record_call_end closes it. A
// further record_call_end does nothing until the next begin, so several ways out of a call may
// each report its end.
TEST(CallRecords, WrittenOncePerCall) {
    testing::Board b;
    b.caller("ANN OTHER");
    b->call.call_start = testing::TestNode::kStart;
    b.t.clock.advance_ms(65'000);
    begin_call_records(*b);
    record_call_end(*b);
    record_call_end(*b);   // a second way out of the same call
    std::string log = b.read(b.path("ZQ-BBS.LOG"));
    ASSERT_EQ(log.size(), 120u);
    // The call length stands at offset 60 of the record as hh:mm:ss. The clock was moved on 65
    // seconds, which gives 00:01:05.
    EXPECT_EQ(log.substr(60, 8), "00:01:05");
    EXPECT_EQ(b->session.logoff_text, platform::date_text(b.t.clock.local_seconds()));

    std::string stats = b.read(b.path("STATS.BBS"));
    ASSERT_EQ(stats.size(), formats::StatsRecord::kSize);
    // The cast keeps the byte from being read as negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(stats[0]), 1);   // total calls

    begin_call_records(*b);   // the next call counts again
    record_call_end(*b);
    // Two records of 120 bytes: the second begin made the next end count again.
    EXPECT_EQ(b.read(b.path("ZQ-BBS.LOG")).size(), 240u);
}

// A blank name and the idle text \"System Available\" both mean that nobody is on, while SYSOP is
// a real session that is kept out of the log.
TEST(CallRecords, TheSysopIsNotLoggedAndNoNameIsNoCall) {
    for (const char* name : {"SYSOP", " ", "System Available"}) {
        testing::Board b;
        b.caller(name);
        begin_call_records(*b);
        record_call_end(*b);
        // A log that was never created and one that exists but is empty both pass, because only
        // the absence of a record matters.
        EXPECT_FALSE(std::filesystem::exists(b.path("ZQ-BBS.LOG")) && !b.read(b.path("ZQ-BBS.LOG")).empty()) << name;
    }
}

TEST(SessionScreens, TimeTexts) {
    testing::Board b;
    b->call.call_start = testing::TestNode::kStart;
    // 3661 seconds are one hour, one minute and one second, so a field that is dropped or swapped
    // shows up in the text 01:01:01.
    b->call.time_allowance = testing::TestNode::kStart + 3661;
    b->call.caller_level = 9;
    bulletins::show_time_remaining(*b);
    // The flag is set between two calls of the same function. Finding the mismatch text once in
    // the whole output shows that the first call left it out and the second printed it.
    b->session.directory_mismatch = true;
    bulletins::show_time_remaining(*b);
    // 3725 seconds after the call's start give 01:02:05. show_connect_time prints that text and
    // also keeps it in the session, which is checked below.
    b.t.clock.advance_ms(3'725'000);
    bulletins::show_connect_time(*b);
    bulletins::show_time(*b);
    std::string out = sent(b);
    EXPECT_THAT(out, ::testing::HasSubstr("Time Remaining: 01:01:01"));
    EXPECT_EQ(testing::count_of(out, "DIRECTORY MISMATCH/7"), 1u);
    EXPECT_THAT(out, ::testing::HasSubstr("Connect Time: 01:02:05"));
    EXPECT_EQ(b->session.time_online_text, "01:02:05");
    EXPECT_THAT(out, ::testing::HasSubstr("Time is:  " + platform::date_text(b.t.clock.local_seconds())));
}

TEST(SessionLoop, WithoutAMessageBufferTheNodeStops) {
    testing::Board b;
    // Starting from 0 makes a plain return from session_loop fail the check for 23 as well.
    int code = 0;
    try {
        session_loop(*b);
    } catch (const ProgramExit& exit) {
        code = exit_status(exit.code);
    }
    EXPECT_EQ(code, 23);
    EXPECT_THAT(b->console.transcript, ::testing::HasSubstr("Fatal Error: Insufficient Memory for Message Buffer."));
}

TEST(SessionLoop, OneCallFromLogonToTheRecords) {
    testing::Board b;
    formats::UserRecord known = testing::user_named("ANN OTHER", 5);
    ASSERT_TRUE(users::set_password(known, "SECRET"));
    known.street.assign("1 MAIN ST");
    known.city.assign("BOSTON");
    // The last call lies a day back, so the checks at the end can tell that the logon moved the
    // date forward.
    known.last_call = static_cast<std::uint32_t>(testing::TestNode::kStart - 86400);
    b.write_users({known});
    b->config.level_calls_per_day.fill(5);
    b->config.level_time_limit.fill(60);
    // This is the name of an idle node, so the name has to come from the logon dialogue. The
    // answers below are typed in lower case and still match the stored name and password.
    b->call.caller_name = "System Available";

    for (auto [prompt, answer] : std::initializer_list<std::pair<const char*, const char*>>{
             {"What is your First Name? ", "ann other\r"},
             {"Enter Your Password: ", "secret\r"},
             {"Which Bulletin", "\r"},
             {"Depress [Enter]", "\r"},
             {"Check for New Messages to You (Y/n)? ", "n\r"},
             {"> ", "t\r"},
             {"> ", "g\r"},
             {"(Y/N)?  ", "n\r"},
         })
        b.line->reply_to(prompt, answer);
    // serve_call runs the whole call against the queued replies and returns only after the line is
    // dropped. The two answers to the \"> \" prompt are used in order, T first and then G to log
    // off.
    serve_call(*b);
    std::string out = sent(b);

    EXPECT_THAT(out, ::testing::HasSubstr("Welcome to "));   // the built-in welcome
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Cant find")));     // no level file, notice or bulletin menu
    EXPECT_THAT(out, ::testing::HasSubstr("Caller:                  "));
    EXPECT_THAT(out, ::testing::HasSubstr("Thanks for calling, ANN OTHER"));
    EXPECT_FALSE(b->call.connected());

    auto users = b.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].calls_today, 1);
    EXPECT_GE(users[0].last_call, static_cast<std::uint32_t>(testing::TestNode::kStart));
    std::string log = b.read(b.path("ZQ-BBS.LOG"));
    // One record in the log and a count of one in the statistics show that the full path through
    // logon and goodbye records the call a single time.
    ASSERT_EQ(log.size(), 120u);
    EXPECT_EQ(log.substr(0, 9), "ANN OTHER");
    std::string stats = b.read(b.path("STATS.BBS"));
    ASSERT_EQ(stats.size(), formats::StatsRecord::kSize);
    EXPECT_EQ(static_cast<unsigned char>(stats[0]), 1);
    EXPECT_THAT(b.caller_log(), ::testing::HasSubstr("N LOGON MAIL CHECK"));
}

// However a call ends, the hang-up runs: the capture log is closed (the next caller's session
// must not go into the sysop's file), the drop files go and the modem is put back on hook.
TEST(SessionLoop, EveryEndOfACallHangsUp) {
    enum class End { Goodbye, TimeOut, TimeLimit, Refused, CarrierLost };
    struct Case {
        const char* name;
        End end;
        const char* shown;   // what the caller is told before the line drops
    };
    const Case cases[] = {
        {"goodbye", End::Goodbye, "Thanks for calling, ANN OTHER"},
        {"time-out", End::TimeOut, "Time Out-No Activity for 120 seconds-Disconnect"},
        {"time limit", End::TimeLimit, "Your Time Limit has been Exceeded for Today"},
        {"refused", End::Refused, "Please Call Back Tomorrow"},
        {"carrier lost", End::CarrierLost, "Welcome to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Board b;
        formats::UserRecord known = testing::user_named("ANN OTHER", 5);
        ASSERT_TRUE(users::set_password(known, "SECRET"));
        known.street.assign("1 MAIN ST");
        known.city.assign("BOSTON");
        // One hour before the test clock's start is still the same day, so the calls_today set
        // below counts against today's limit.
        known.last_call = static_cast<std::uint32_t>(testing::TestNode::kStart - 3600);
        // Five calls made with five allowed leave none, and the caller is turned away after the
        // password.
        known.calls_today = c.end == End::Refused ? 5 : 0;
        b.write_users({known});
        b->config.level_calls_per_day.fill(5);
        // The one-minute limit is for the time-limit case. The other cases get an hour, far more
        // than the 120 idle seconds, so the limit cannot end them first.
        b->config.level_time_limit.fill(c.end == End::TimeLimit ? 1 : 60);
        b->config.max_idle_seconds = 120;
        b->call.caller_name = "System Available";
        // The drop file and the open capture are put in place before the call, so that the checks
        // after it show the hang-up removing the one and closing the other.
        b.write(b.path("DOOR01.SYS"), "a door's drop file\r\n");
        ASSERT_TRUE(io::start_capture(*b, b.path("CAPTURE.TXT")));

        b.line->reply_to("What is your First Name? ", "ann other\r");
        b.line->reply_to("Enter Your Password: ", "secret\r");
        // A refused caller does not get as far as these prompts, so no replies are queued for
        // them.
        if (c.end != End::Refused) {
            b.line->reply_to("Which Bulletin", "\r");
            b.line->reply_to("Depress [Enter]", "\r");
            b.line->reply_to("Check for New Messages to You (Y/n)? ", "n\r");
        }
        if (c.end == End::Goodbye) {
            b.line->reply_to("> ", "g\r");
            b.line->reply_to("(Y/N)?  ", "n\r");
        }
        // The key comes after 90 seconds, past the 60-second limit but inside the 120 idle
        // seconds. The caller therefore sees the time-limit text and not the time-out.
        if (c.end == End::TimeLimit) b.line->type_at(b.t.clock.monotonic_ms() + 90'000, "t\r");
        // The line drops partway through the output, late enough for the welcome to have been
        // sent.
        if (c.end == End::CarrierLost) b.line->drop_carrier_after_output(200);
        serve_call(*b);
        std::string out = sent(b);

        // On failure the last 300 characters of the output are printed, which shows where the call
        // really stopped.
        EXPECT_THAT(out, ::testing::HasSubstr(c.shown)) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
        EXPECT_FALSE(b->term.capture.active());
        EXPECT_FALSE(std::filesystem::exists(b.path("DOOR01.SYS")));
    }
}

}  // namespace
}  // namespace zq::core
