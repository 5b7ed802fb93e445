/*
 * Checks the text that the statistics reports and their menu send to a caller. A test typically
 * writes encoded records into a temporary folder, points a StatsSources at them, queues the
 * caller's answers and runs a report on a ScriptedDialogue, whose transcript is then compared
 * whole or in parts. The current time is part of the sources, so the expected dates do not depend
 * on the day of the run. A further run inside a test gets its own dialogue, because a transcript
 * keeps what was sent before.
 */
#include "stats/reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "formats/history_record.h"
#include "formats/user_record.h"
#include "platform/clock.h"
#include "scripted_dialogue.h"
#include "stats/statistics_menu.h"
#include "test_files.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::stats {
namespace {

using testing::ScriptedDialogue;

std::int64_t local_at(int year, int month, int day, int hour, int minute) {
    return platform::local_seconds_of({year, month, day, hour, minute, 0, 0});
}

// Records are laid end to end without a header, so record n starts at n times the record size. The
// test of the top transferrers counts on this when it overwrites the fourth user record at 3 *
// 256.
template <typename Record>
void write_records(const std::filesystem::path& path, const std::vector<Record>& records) {
    std::vector<std::uint8_t> file;
    for (const Record& record : records) {
        const auto bytes = record.encode();
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    zq::testing::write_bytes(path, file);
}

// The start of the call is stored as text such as "Wed Dec  2 10:00:00 2026", so the weekly table
// has to get its day and hour back from that text.
formats::UserLogRecord log_entry(std::string_view name, std::int64_t began, std::string_view city = "BERLIN") {
    formats::UserLogRecord record;
    record.name.assign(name);
    record.began.assign(platform::date_text(began));
    record.time_online.assign("00:12:30");
    record.rate.assign("2400");
    record.city.assign(city);
    return record;
}

// Level 0 makes a free or deleted record, whatever the name and the counts say. The last call is
// the same for everyone, which is why the expected member lines share one date.
formats::UserRecord member(std::string_view name, int level, int uploads, int downloads,
                           std::initializer_list<int> conferences = {}) {
    formats::UserRecord record;
    record.name.assign(name);
    record.city.assign("HAMBURG");
    record.level = static_cast<std::uint8_t>(level);
    record.uploads = static_cast<std::uint16_t>(uploads);
    record.downloads = static_cast<std::uint16_t>(downloads);
    record.last_call = static_cast<std::uint32_t>(local_at(2026, 12, 20, 18, 5));
    for (int k : conferences) record.set_member(k, true);
    return record;
}

formats::HistoryRecord download(std::string_view name, int count) {
    formats::HistoryRecord record;
    record.name = std::string(name);
    record.count = count;
    return record;
}

// Splits a transcript into its lines, dropping the line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // The text after the last line end is kept too, so "A\r\n" gives "A" and "". That is why the
    // expected lists of whole reports end with an empty string.
    lines.push_back(text.substr(start));
    return lines;
}

bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& candidate : lines_of(text))
        if (candidate == line) return true;
    return false;
}

class Reports : public ::testing::Test {
protected:
    Reports() {
        sources.user_log = folder.path() / "ZQ-BBS.LOG";
        sources.user_file = folder.path() / "USERS.BBS";
        sources.history = folder.path() / "HISTORY.DNL";
        sources.now = local_at(2026, 12, 23, 13, 51);   // a Wednesday
        sources.caller_level = 5;
        sources.backspace = 8;
    }
    testing::TempFolder folder;
    StatsSources sources;
    ScriptedDialogue dialogue;
};

// The remainder is compared with the fixed number 50, not with half the total: 2 of 3 stays at 66,
// though the share is nearer 67, while 6 of 90 goes from 6 to 7. A total below 52 cannot leave a
// remainder above 50 and so is always rounded down. In the last case the count times 100 is
// 400,000,000,000, which needs more than 32 bits.
TEST(PercentOfCalls, RoundsUpOnlyWhenTheRemainderIsAboveFifty) {
    struct Case {
        std::uint32_t count, total, percent;
    } cases[] = {
        {3, 7, 42},     // 300 / 7 = 42 remainder 6
        {2, 3, 66},     // 200 / 3 = 66 remainder 2
        {6, 90, 7},     // 600 / 90 = 6 remainder 60
        {1, 2, 50},     // no remainder
        {0, 9, 0},
        {4'000'000'000u, 4'000'000'000u, 100},   // the product does not wrap
    };
    for (const Case& c : cases) EXPECT_EQ(percent_of(c.count, c.total), c.percent) << c.count << "/" << c.total;
}

TEST_F(Reports, CallStatisticsShowsRatesWeekBandsAndRecentCallers) {
    // The five rates add up to the total of 7. Their percentages need not reach 100, as each is
    // rounded by itself: 14 + 42 + 28 + 14 = 98.
    sources.stats.total_calls = 7;
    sources.stats.calls_9600 = 0;
    sources.stats.calls_4800 = 1;
    sources.stats.calls_2400 = 3;
    sources.stats.calls_1200 = 2;
    sources.stats.calls_300 = 1;
    // The last name has 29 characters and is shown with its first 25, the width of a column.
    const char* names[] = {"ANNA BERG", "OTTO KLEIN", "EVA LANG", "MAX MUSTERMANN-SEHRLANGERNAME"};
    for (std::size_t i = 0; i < 4; ++i) sources.stats.recent_callers[i] = formats::recent_caller_entry(2, names[i]);
    // The week is the seven calendar days before today, 16 to 22 December. A call on a boundary
    // belongs to the later band: 7:59 counts for 12AM-8AM, 8:00 for 8AM-4PM and 16:00 for
    // 4PM-12AM. Six of the eight entries are counted, four of them on the 16th, split 1, 2 and 1.
    write_records<formats::UserLogRecord>(
        sources.user_log,
        {
            log_entry("ANNA BERG", local_at(2026, 12, 15, 23, 0)),    // eight days ago: not in the week
            log_entry("ANNA BERG", local_at(2026, 12, 16, 7, 59)),    // band 1
            log_entry("OTTO KLEIN", local_at(2026, 12, 16, 8, 0)),    // band 2
            log_entry("OTTO KLEIN", local_at(2026, 12, 16, 15, 59)),  // band 2
            log_entry("EVA LANG", local_at(2026, 12, 16, 16, 0)),     // band 3
            log_entry("EVA LANG", local_at(2026, 12, 19, 0, 0)),      // band 1
            log_entry("EVA LANG", local_at(2026, 12, 22, 23, 59)),    // band 3
            log_entry("EVA LANG", local_at(2026, 12, 23, 9, 0)),      // today: not in the week
        });
    call_statistics(dialogue, sources);

    const std::vector<std::string> expected = {
        "Baud Rate Statistics:",
        "   Total Number of Callers: 7",
        "   Calls at 9600 Baud:           0;  Percent of Calls: 00",
        "   Calls at 4800 Baud:           1;  Percent of Calls: 14",
        "   Calls at 2400 Baud:           3;  Percent of Calls: 42",
        "   Calls at 1200 Baud:           2;  Percent of Calls: 28",
        "   Calls at  300 Baud:           1;  Percent of Calls: 14",
        "|\b",   // the progress mark of the 8th record, taken back
        "",
        "Calls for the Last Week:",
        "     Date:              12AM-8AM  8AM-4PM  4PM-12AM   Total",
        "     Wed Dec 16             1        2         1         4",
        "     Thu Dec 17             0        0         0         0",
        "     Fri Dec 18             0        0         0         0",
        "     Sat Dec 19             1        0         0         1",
        "     Sun Dec 20             0        0         0         0",
        "     Mon Dec 21             0        0         0         0",
        "     Tue Dec 22             0        0         1         1",
        "",
        "Most Recent Callers:",
        "  ANNA BERG                 OTTO KLEIN                EVA LANG                 ",
        "  MAX MUSTERMANN-SEHRLANGER                                                    ",
        "                                                                               ",
        "                                                                               ",
        "                                                                               ",
        "Depress [Enter]",
        "",
    };
    EXPECT_EQ(lines_of(dialogue.transcript()), expected);
}

// Without calls there is no total to divide by, so the report is one message and the prompt. With
// one call but no user log, a message takes the place of the weekly table alone, and the recent
// callers still follow, as they come from the statistics and not from the log.
TEST_F(Reports, CallStatisticsWithoutCallsOrWithoutTheUserLog) {
    call_statistics(dialogue, sources);
    EXPECT_EQ(dialogue.transcript(), "   Unable to Calculate at this Time.\r\nDepress [Enter]\r\n");

    ScriptedDialogue second;
    sources.stats.total_calls = 1;
    sources.stats.calls_300 = 1;
    call_statistics(second, sources);
    EXPECT_TRUE(has_line(second.transcript(), "Extended Statistics Not Available"));
    EXPECT_THAT(second.transcript(), ::testing::Not(::testing::HasSubstr("Calls for the Last Week:")));
    EXPECT_TRUE(has_line(second.transcript(), "Most Recent Callers:"));
}

// Each of the seven days before today appears once, also across a change of the clocks.
TEST(LastWeekDates, AreCalendarDaysAcrossDaylightSavingChanges) {
    const char* saved = std::getenv("TZ");
    // Copied before setenv runs, which may invalidate the text that getenv returned. After that,
    // saved is only tested for null, which tells an unset variable from an empty one.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Stepping back 24 hours at a time would fail in both cases. From 00:30 on 30 March it leads
    // to 23:30 on the 28th, because that Sunday had only 23 hours, and the 29th would be lost.
    // From 23:30 on 26 October the first step gives 23:30 on the 25th and the second 00:30 on the
    // 25th, because that Sunday had 25 hours, so it would appear twice.
    struct Case {
        std::int64_t utc;   // the moment the report runs
        std::vector<std::string> days;
    } cases[] = {
        // 2026-03-30 00:30 CEST, the night after the clocks went forward on Sunday 29 March.
        {1774823400,
         {"Mon Mar 23", "Tue Mar 24", "Wed Mar 25", "Thu Mar 26", "Fri Mar 27", "Sat Mar 28", "Sun Mar 29"}},
        // 2026-10-26 23:30 CET, the day after the clocks went back on Sunday 25 October.
        {1793053800,
         {"Mon Oct 19", "Tue Oct 20", "Wed Oct 21", "Thu Oct 22", "Fri Oct 23", "Sat Oct 24", "Sun Oct 25"}},
    };
    for (const Case& c : cases) {
        const auto dates = last_week_dates(platform::to_local_seconds(c.utc));
        for (std::size_t day = 0; day < 7; ++day) EXPECT_EQ(dates[day].substr(0, 10), c.days[day]) << c.utc;
    }
    // The time zone belongs to the whole process, so it is put back for the tests that run later.
    if (saved) ::setenv("TZ", previous.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
}

TEST_F(Reports, RecentCallerListPagesAndSkipsUnnamedCalls) {
    std::vector<formats::UserLogRecord> log;
    log.push_back(log_entry("", local_at(2026, 12, 1, 10, 0)));          // neither shown nor counted
    log.push_back(log_entry("NO NAME", local_at(2026, 12, 1, 10, 0)));   // counted, not shown
    log.push_back(log_entry("BOB", local_at(2026, 12, 1, 10, 0)));       // counted, not shown
    for (int i = 0; i < 20; ++i) log.push_back(log_entry("CALLER " + std::to_string(i), local_at(2026, 12, 2, 10, i)));
    // Fields that fill their width without an end are printed no wider than the field.
    formats::UserLogRecord full = log_entry("", local_at(2026, 12, 3, 10, 0));
    // The bytes are changed after encoding so that the name, bytes 0 to 29, and the city, bytes
    // 100 to 119, are full to the last byte with no terminator. Decoding then gives the record
    // that is written to the log.
    auto bytes = full.encode();
    for (std::size_t i = 0; i < 30; ++i) bytes[i] = 'N';
    for (std::size_t i = 100; i < 120; ++i) bytes[i] = 'C';
    log.push_back(formats::UserLogRecord::decode(bytes));
    write_records(sources.user_log, log);

    dialogue.answer("Y");
    recent_caller_list(dialogue, sources);
    const std::string& text = dialogue.transcript();
    // There are 23 counted entries, 2 hidden and 21 shown. At 20 to a page they make two pages,
    // with the screen cleared once for each.
    EXPECT_EQ(dialogue.screens_cleared(), 2);
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("NO NAME")));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("BOB")));
    EXPECT_TRUE(has_line(text, "Wed Dec  2 10:00:00 2026 00:12:30 2400 CALLER 0 BERLIN"));
    // 2 counted + 18 shown fill the first page; the rest come after the question.
    const std::size_t question = text.find("Continue (Y/N)? ");
    ASSERT_NE(question, std::string::npos);
    EXPECT_LT(text.find("CALLER 17 "), question);
    EXPECT_GT(text.find("CALLER 18 "), question);
    const std::string wide = "Thu Dec  3 10:00:00 2026 00:12:30 2400 " + std::string(30, 'N') + " " + std::string(20, 'C');
    EXPECT_TRUE(has_line(text, wide));

    ScriptedDialogue stopping;
    stopping.answer("N");
    recent_caller_list(stopping, sources);
    EXPECT_THAT(stopping.transcript(), ::testing::Not(::testing::HasSubstr("CALLER 18 ")));

    std::filesystem::remove(sources.user_log);
    ScriptedDialogue missing;
    recent_caller_list(missing, sources);
    EXPECT_EQ(missing.transcript(), "User log not available\r\nDepress [Enter]\r\n");
}

TEST_F(Reports, MemberListShowsSharedConferencesAndCountsMembers) {
    write_records<formats::UserRecord>(sources.user_file, {
                                                              member("SYSOP", 10, 12, 3, {1, 2, 5}),
                                                              member("", 0, 0, 0),   // a free record
                                                              member("ANNA BERG", 3, 0, 7, {4}),
                                                          });
    // Only the conference bits of this record are used. SYSOP is in 1, 2 and 5 and the caller in 2
    // and 5, so the list shows 2 and 5. ANNA BERG is only in 4, which the caller does not share,
    // and gets "None."
    formats::UserRecord caller;
    caller.set_member(2, true);
    caller.set_member(5, true);
    sources.caller_conferences = caller.conferences;
    // An empty last argument names nobody to look for, so the list runs through the whole file and
    // ends with the number of members, 2 here, as the free record is not counted.
    member_list(dialogue, sources, "");
    const std::vector<std::string> expected = {
        "            Level/Name/Laston/Uploads/Downloads/Location",
        "                  Conferences caller is member of",
        "10 Sun Dec 20 18:05:00  012/003 SYSOP, HAMBURG  ",
        "                        SYSOP  Conferences: 2 5  ",
        " 3 Sun Dec 20 18:05:00  000/007 ANNA BERG, HAMBURG  ",
        "                    ANNA BERG  Conferences: None.",
        "2 Users Registered.",
        "Depress [Enter]",
        "",
    };
    EXPECT_EQ(lines_of(dialogue.transcript()), expected);
}

// A page holds eleven members, MEMBER 0 to MEMBER 10, and the question comes only when a twelfth
// is waiting. Answering N leaves out the closing total as well as the remaining members.
TEST_F(Reports, MemberListAsksToContinueAfterAFullPage) {
    std::vector<formats::UserRecord> users;
    for (int i = 0; i < 12; ++i) users.push_back(member("MEMBER " + std::to_string(i), 2, 0, 0));
    write_records(sources.user_file, users);
    dialogue.answer("N");
    member_list(dialogue, sources, "");
    EXPECT_THAT(dialogue.transcript(), ::testing::HasSubstr("MEMBER 10,"));
    EXPECT_THAT(dialogue.transcript(), ::testing::HasSubstr("Continue (Y/N)? "));
    EXPECT_THAT(dialogue.transcript(), ::testing::Not(::testing::HasSubstr("MEMBER 11,")));
    EXPECT_THAT(dialogue.transcript(), ::testing::Not(::testing::HasSubstr("Users Registered.")));

    // Exactly a page: no question, all counted.
    users.pop_back();
    write_records(sources.user_file, users);
    ScriptedDialogue whole;
    member_list(whole, sources, "");
    EXPECT_THAT(whole.transcript(), ::testing::Not(::testing::HasSubstr("Continue")));
    EXPECT_TRUE(has_line(whole.transcript(), "11 Users Registered."));
}

TEST_F(Reports, FindingAMemberThroughTheMenu) {
    write_records<formats::UserRecord>(sources.user_file, {member("SYSOP", 10, 1, 1), member("ANNA BERG", 3, 0, 7)});
    StatisticsHooks hooks{.refresh = [&] { return sources; }, .goodbye = [] {}};
    // Answers are used up in the order they are queued: menu key, name, then the empty line for
    // the closing prompt. Leaving one out would shift the rest, so that a name could be taken for
    // a menu key.
    dialogue.answer("F");
    dialogue.answer("anna berg");   // upper-cased before the search
    dialogue.answer("");            // Depress [Enter]
    dialogue.answer("F");
    dialogue.answer("nobody");
    dialogue.answer("");
    dialogue.answer("Q");
    statistics_menu(dialogue, hooks);
    const std::string& text = dialogue.transcript();
    EXPECT_TRUE(has_line(text, " 3 Sun Dec 20 18:05:00  000/007 ANNA BERG, HAMBURG  "));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("SYSOP,")));
    // The second search shows the headings and nothing else.
    const std::size_t second = text.find("Enter Caller's Name: nobody");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.find("Level/Name/Laston", second), std::string::npos);
    EXPECT_EQ(text.find("HAMBURG", second), std::string::npos);
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Users Registered.")));
}

// Files are listed by count, highest first, and a tie keeps the order of the file: TOP.ARC with 9,
// then FIRST.ZIP before SECOND.ZIP with 5 each. A sort that is not stable could swap those two. A
// file with count 0 gets no place, and places left over are printed with a blank name and 0.
TEST_F(Reports, PopularDownloadsKeepFileOrderAmongEqualCounts) {
    write_records<formats::HistoryRecord>(sources.history, {
                                                               download("FIRST.ZIP", 5),
                                                               download("NEVER.ZIP", 0),
                                                               download("TOP.ARC", 9),
                                                               download("SECOND.ZIP", 5),
                                                           });
    popular_downloads(dialogue, sources);
    const auto lines = lines_of(dialogue.transcript());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Searching...\b");
    EXPECT_EQ(lines[1], "  Most Downloaded Files: ");
    EXPECT_EQ(lines[2], "  TOP.ARC                          9                                      0  ");
    EXPECT_EQ(lines[3], "  FIRST.ZIP                        5                                      0  ");
    EXPECT_EQ(lines[4], "  SECOND.ZIP                       5                                      0  ");
    EXPECT_EQ(lines[5], "                                   0                                      0  ");
    EXPECT_THAT(dialogue.transcript(), ::testing::Not(::testing::HasSubstr("NEVER")));

    std::filesystem::remove(sources.history);
    ScriptedDialogue missing;
    popular_downloads(missing, sources);
    EXPECT_EQ(missing.transcript(), "Error Reading File or File in Use - Abort.\r\nDepress [Enter]\r\n");
}

TEST_F(Reports, TopTransferrersLeaveOutZeroCountsAndStopAtAFullName) {
    // GONE with 50, the full name with 99 and AFTER THE END with 88 would lead both lists if they
    // were counted, so their absence shows both the skipping and the stop. SYSOP has no downloads
    // and ANNA BERG no uploads, so each stands in one list only.
    write_records<formats::UserRecord>(sources.user_file, {
                                                              member("SYSOP", 10, 4, 0),
                                                              member("GONE", 0, 50, 50),   // deleted: skipped
                                                              member("ANNA BERG", 3, 0, 7),
                                                              member(std::string(29, 'X'), 3, 99, 99),
                                                              member("AFTER THE END", 3, 88, 88),
                                                          });
    auto bytes = member(std::string(29, 'X'), 3, 99, 99).encode();
    for (std::size_t i = 0; i < 29; ++i) bytes[i] = 'X';   // a name filling its field ends the search
    // Opening for reading as well as writing keeps the other records, whereas writing alone would
    // empty the file. The stream is a temporary, so it is closed, and its bytes are written out,
    // at the end of this statement, before the report reads the file.
    std::ofstream(sources.user_file, std::ios::binary | std::ios::in | std::ios::out)
        .seekp(3 * 256)
        .write(reinterpret_cast<const char*>(bytes.data()), 256);

    top_transferrers(dialogue, sources);
    const auto lines = lines_of(dialogue.transcript());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "  Top Downloaders:                       Top Uploaders:");
    EXPECT_EQ(lines[2], "  ANNA BERG                        7     SYSOP                            4  ");
    EXPECT_EQ(lines[3], "                                   0                                      0  ");
    EXPECT_THAT(dialogue.transcript(), ::testing::Not(::testing::HasSubstr("GONE")));
    EXPECT_THAT(dialogue.transcript(), ::testing::Not(::testing::HasSubstr("XXXX")));
    EXPECT_THAT(dialogue.transcript(), ::testing::Not(::testing::HasSubstr("AFTER")));
}

TEST_F(Reports, MenuTurnsAwayNewCallersRingsOnUnknownKeysAndSaysGoodbye) {
    sources.caller_level = 1;
    // refresh captures sources by reference, so the level set to 2 further down reaches the second
    // menu run through the same hooks. Level 1 is turned away before a key is asked for, which is
    // why this dialogue has no answers queued.
    StatisticsHooks hooks{.refresh = [&] { return sources; }, .goodbye = [&] { dialogue.hang_up(); }};
    statistics_menu(dialogue, hooks);
    EXPECT_EQ(dialogue.transcript(),
              "ZQ-BBS Statistics Menu\r\n\r\n\r\nYou cannot enter messages yet.\r\nRequest Access from Sysop.\r\n\r\n");

    sources.caller_level = 2;
    ScriptedDialogue caller;
    caller.answer("X");
    caller.answer("G");
    bool said_goodbye = false;
    // The hook is replaced because the first one hangs up dialogue, while this run talks to
    // caller. No answer is queued after G, so the session has to end here.
    hooks.goodbye = [&] { said_goodbye = true; caller.hang_up(); };
    statistics_menu(caller, hooks);
    EXPECT_TRUE(said_goodbye);
    // An unknown key is echoed and answered with a bell, \a, and the menu then goes on to read the
    // G.
    EXPECT_THAT(caller.transcript(), ::testing::HasSubstr("(C,R,L,F,P,T,Q,G) X\r\n\a"));
    EXPECT_THAT(caller.transcript(), ::testing::HasSubstr("   [G]oodbye (Disconnect)"));
}

}  // namespace
}  // namespace zq::stats
