/*
 * Checks how callers are looked up in the user file and how a call is saved back to it, including
 * when several nodes work on the same file. find_user() returns a record number counted from 1, or
 * 0, and leaves its result in user.found; the tests then copy that into user.record, as a logon
 * does. update_user() looks at the file again when it saves and merges the call into what it finds
 * there, so a change made since the lookup is not lost. The last tests fork real processes to make
 * such changes happen during the save.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "board.h"
#include "node/exit.h"
#include "text_matchers.h"
#include "users/password.h"
#include "users/user_file.h"

namespace zq::users {
namespace {

using formats::UserRecord;
using testing::Board;
using testing::user_named;

// The blank third record must neither stop the search nor match an empty name. Case does not
// matter, but a shorter name or a trailing blank is a different name. Three records, 41 fillers
// and one more put MARY SMITH at 45.
TEST(FindUser, ComparesWholeNamesExactlyAcrossBlocks) {
    Board b;
    std::vector<UserRecord> records{user_named("JOHN DOE"), user_named("JOHN DOER"), UserRecord{}};
    for (int i = 0; i < 41; ++i) records.push_back(user_named("FILLER " + std::to_string(i)));
    records.push_back(user_named("MARY SMITH", 9));   // record 45, in the second block of 32
    b.write_users(records);

    struct Case {
        std::string_view typed;
        std::int32_t number;
    };
    constexpr std::array kCases{Case{"john doe", 1}, Case{"JOHN DOER", 2}, Case{"JOHN DO", 0},
                                Case{"JOHN DOE ", 0}, Case{"Mary Smith", 45}, Case{"", 0}};
    for (const Case& c : kCases) {
        // Old results are planted before each lookup, so a miss has to clear them and cannot pass
        // by leaving them alone.
        b->user.found = user_named("LEFT OVER");
        b->user.looked_up_name = "LEFT OVER";
        b->user.record = user_named("THE CALLER");
        EXPECT_EQ(find_user(*b, c.typed), c.number) << c.typed;
        if (c.number != 0) {
            EXPECT_EQ(b->user.found, records[static_cast<std::size_t>(c.number - 1)]) << c.typed;
            EXPECT_EQ(b->user.looked_up_name, b->user.found.name.text());
        } else {
            EXPECT_EQ(b->user.found, UserRecord{}) << c.typed;
            EXPECT_EQ(b->user.looked_up_name, "");
        }
        EXPECT_EQ(b->user.record, user_named("THE CALLER"));   // a lookup is not a logon
    }
}

// Only 100 of the 256 bytes of the second record are there, so it must not be found, and it must
// not spoil the search for the whole record before it.
TEST(FindUser, APartialRecordAtTheEndIsNoRecord) {
    Board b;
    auto ghost = user_named("GHOST WRITER").encode();
    b.write_users({user_named("JOHN DOE")}, std::string(reinterpret_cast<const char*>(ghost.data()), 100));
    EXPECT_EQ(find_user(*b, "GHOST WRITER"), 0);
    EXPECT_EQ(find_user(*b, "JOHN DOE"), 1);
}

// A missing file is the normal state before the first caller registers: the answer is 0 and the
// call goes on.
TEST(FindUser, AMissingFileHoldsNoCallers) {
    Board b;
    EXPECT_EQ(find_user(*b, "JOHN DOE"), 0);
    EXPECT_TRUE(b->call.connected());
}

// Only the first row is refused: a new, remote caller at 300 under a minimum of 1200. Being local
// or already on file lifts the rule, and so does a minimum of 300. A caller at 2400 gets in even
// with the minimum at 9600.
TEST(FindUser, RefusesNewRemoteCallersBelowTheMinimumRate) {
    struct Case {
        bool local;
        bool known;
        int rate_index;
        std::uint16_t rate;
        std::int16_t minimum;
        bool refused;
    };
    constexpr std::array kCases{
        Case{false, false, 0, 300, 1200, true},  Case{false, false, 0, 300, 300, false},
        Case{false, false, 2, 2400, 9600, false}, Case{true, false, 0, 300, 1200, false},
        Case{false, true, 0, 300, 1200, false},
    };
    for (const Case& c : kCases) {
        Board b;
        b.write_users({user_named("JOHN DOE")});
        b->call.local_session = c.local;
        b->call.rate_index = c.rate_index;
        b->com.current_rate = c.rate;
        b->config.min_baud_rate = c.minimum;
        b->call.caller_name = c.known ? "JOHN DOE" : "NEW CALLER";
        find_user(*b, b->call.caller_name);
        std::string sent = b.line->output();
        // A refusal replaces the caller's name as well as dropping the carrier.
        EXPECT_EQ(b->call.caller_name == "Low Baud Caller", c.refused);
        EXPECT_EQ(testing::count_of(sent, "This BBS Does not accept callers at less than 1200 baud at this time"),
                  c.refused ? 1u : 0u);
        EXPECT_EQ(b->call.carrier, !c.refused);
    }
}

TEST(FindUser, AUserFileThatCannotBeOpenedEndsTheProgramWithCode6) {
    Board b;
    // A directory in its place exists but cannot be opened as a file, which sets this case apart
    // from a missing one.
    std::filesystem::create_directory(b.user_file());
    try {
        find_user(*b, "JOHN DOE");
        ADD_FAILURE() << "find_user returned";
    } catch (const core::ProgramExit& exit) {
        EXPECT_EQ(exit.code, ExitCode::UserFileError);
    }
    EXPECT_EQ(testing::count_of(b.line->output(), "Fatal Error 65-Abort"), 1u);
    EXPECT_FALSE(b->call.carrier);
}

// The record is changed on both sides after the lookup. What the call owns, such as its counters
// and address, must win; what it does not own, such as the expiry date and the reserved bytes,
// must stay as the file now has it.
TEST(UpdateUser, MergesTheCallIntoTheRecordAsTheFileHoldsItNow) {
    Board b;
    UserRecord stored = user_named("JOHN DOE");
    stored.expiry_month = 12;
    stored.expiry_day = 31;
    stored.expiry_year = 95;
    stored.last_message_scan = 1000;
    stored.last_file_scan = 2000;
    b.write_users({user_named("ANN LEE"), stored});
    b.caller("JOHN DOE");
    ASSERT_EQ(find_user(*b, "JOHN DOE"), 2);
    b->user.record = b->user.found;   // taken over by the logon
    b->call.record_number = 2;
    b->call.call_start = b.t.clock.local_seconds();

    // Meanwhile the sysop renews the subscription from another node and an older program leaves
    // bytes in the reserved fields.
    stored.expiry_year = 99;
    stored.reserved_64 = {1, 2, 3, 4};
    stored.reserved_87[9] = 0x5A;
    stored.calls_today = 77;
    b.write_users({user_named("ANN LEE"), stored});

    UserRecord& call = b->user.record;
    call.uploads = 5;
    call.downloads = 6;
    call.calls_today = 2;
    call.kb_today = 300;
    call.bonus_today = 45;
    call.expert = 1;
    call.keep = 1;
    call.street.assign("1 NEW ROAD");
    call.city.assign("NEWTOWN");
    call.birth_year = 70;
    call.conferences = {0, 0, 0xF0};    // bits past conference 20 are not kept
    // Conference 3 is bit 2 of the first byte, hence the 0x04 expected later. Three bytes have
    // room for 24 conferences, and the 0xF0 set above covers 21 to 24, which the save clears.
    call.set_member(3, true);
    call.password_hash[0] = 1;
    call.password_hash[40] = 0x77;
    // The level and the terminal settings are saved from the state of the call, not from the
    // record, so they are set there.
    b->call.caller_level = 7;
    b->term.line_feeds = 0;
    b->term.prompt_bell = 7;
    b->term.screen_length = 43;
    b->limits.seconds_used_earlier = 600;
    b->user.read_messages = true;
    // Five minutes on line, added to the 600 seconds used earlier, give the 900 seconds expected
    // in the record.
    b.t.clock.advance_ms(300'000);
    // This lookup overwrites user.found with record 1. The save must still go to JOHN DOE and
    // leave ANN LEE as she was.
    ASSERT_EQ(find_user(*b, "ANN LEE"), 1);   // the sysop looks another caller up

    update_user(*b, true);
    auto users = b.users();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0], user_named("ANN LEE"));
    const UserRecord& r = users[1];
    std::uint32_t now = static_cast<std::uint32_t>(b.t.clock.local_seconds());
    EXPECT_EQ(r.name.text(), "JOHN DOE");
    EXPECT_EQ(r.uploads, 5);
    EXPECT_EQ(r.downloads, 6);
    EXPECT_EQ(r.calls_today, 2);
    EXPECT_EQ(r.kb_today, 300);
    EXPECT_EQ(r.bonus_today, 45u);
    EXPECT_EQ(r.expert, 1);
    EXPECT_EQ(r.keep, 1);
    EXPECT_EQ(r.street.text(), "1 NEW ROAD");
    EXPECT_EQ(r.city.text(), "NEWTOWN");
    EXPECT_EQ(r.birth_year, 70);
    EXPECT_EQ(r.conferences, (std::array<std::uint8_t, 3>{0x04, 0, 0}));
    EXPECT_EQ(r.password_hash, call.password_hash);
    EXPECT_EQ(r.level, 7);
    EXPECT_EQ(r.line_feeds, 0);
    EXPECT_EQ(r.prompt_bell, 7);
    EXPECT_EQ(r.screen_length, 43);
    EXPECT_EQ(r.seconds_today, 900u);
    EXPECT_EQ(r.last_call, now);
    EXPECT_EQ(r.last_message_scan, now);   // messages were read
    EXPECT_EQ(r.last_file_scan, 2000u);     // no new-files search
    // Not the call's to change:
    EXPECT_EQ(r.expiry_year, 99);
    EXPECT_EQ(r.reserved_64, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.reserved_87[9], 0x5A);
    // The save also brings the record in memory up to date, so it now includes the sysop's new
    // expiry year.
    EXPECT_EQ(b->user.record, r);
    EXPECT_EQ(b->call.record_number, 2);
}

// The sysop changes the level of a caller on line on another node: the caller's next save keeps
// it (and the call goes on at it), unless the call changed the level itself meanwhile.
TEST(UpdateUser, ALevelTheSysopSetMeanwhileStands) {
    struct Case {
        int call_level;   // the call's level when it saves
        int saved;
    };
    // The level was 5 at logon and the sysop has since made it 8. A call still at 5 takes over the
    // 8; a call that moved to 6 by itself keeps its 6.
    constexpr std::array kCases{Case{5, 8}, Case{6, 6}};
    for (const Case& c : kCases) {
        Board b;
        b.write_users({user_named("JOHN DOE", 5)});
        b.caller("JOHN DOE");
        find_user(*b, "JOHN DOE");
        b->user.record = b->user.found;
        b->user.level_on_file = 5;
        b->call.record_number = 1;
        b.write_users({user_named("JOHN DOE", 8)});
        b->call.caller_level = c.call_level;
        update_user(*b, false);
        EXPECT_EQ(b.users().at(0).level, c.saved) << c.call_level;
        EXPECT_EQ(b->call.caller_level, c.saved) << c.call_level;
    }
}

// A caller deleted while on line is not written back in by his log-off; a new caller still is.
TEST(UpdateUser, ADeletedCallerIsNotWrittenBackIn) {
    Board b;
    b.write_users({user_named("ANN LEE"), user_named("JOHN DOE")});
    b.caller("JOHN DOE");
    find_user(*b, "JOHN DOE");
    b->user.record = b->user.found;
    b->user.level_on_file = 5;
    // The caller was on file when the call began, which is what separates him from a new caller
    // whose name is not found either.
    b->call.record_number = 2;
    b.write_users({user_named("ANN LEE"), UserRecord{}});
    update_user(*b, true);
    auto users = b.users();
    ASSERT_EQ(users.size(), 2u);
    // The blank record stays blank and no third one is appended.
    EXPECT_TRUE(users[1].is_free());
    EXPECT_THAT(b.caller_log(), ::testing::HasSubstr("Reason: Caller Deleted by the Sysop"));
}

TEST(UpdateUser, TheLastCallIsNowUnlessTheCallGoesOn) {
    struct Case {
        bool call_ending;
        bool connected;
        bool stamped_now;
    };
    // Only a save in the middle of a connected call keeps the time of the previous call. A call
    // that is ending, or whose carrier is gone, is stamped with the present time.
    constexpr std::array kCases{Case{false, true, false}, Case{true, true, true}, Case{false, false, true}};
    for (const Case& c : kCases) {
        Board b;
        b.write_users({user_named("JOHN DOE")});
        b.caller("JOHN DOE");
        find_user(*b, "JOHN DOE");
        b->user.record = b->user.found;
        b->call.call_start = b.t.clock.local_seconds();
        b->user.previous_call = b->call.call_start - 86400;
        // Moves the clock off the start of the call, so a stamp taken from call_start would not
        // pass for the present.
        b.t.clock.advance_ms(60'000);
        b->call.carrier = c.connected;
        update_user(*b, c.call_ending);
        std::int64_t expected = c.stamped_now ? b.t.clock.local_seconds() : b->user.previous_call;
        EXPECT_EQ(b.users().at(0).last_call, static_cast<std::uint32_t>(expected)) << c.call_ending << c.connected;
    }
}

TEST(UpdateUser, NewCallersAreAppendedAtTheEndOfTheFile) {
    struct Case {
        int records;
        std::size_t partial;   // bytes of a broken record at the end
        bool file_exists;
        std::int32_t number;
    };
    // In the last row the file is 2 x 256 + 77 = 589 bytes long. The new record goes to offset
    // 512, over the broken piece, and the file ends at exactly 768 bytes; appending at the raw end
    // would put it out of step with the record grid.
    constexpr std::array kCases{Case{0, 0, false, 1}, Case{0, 0, true, 1}, Case{2, 0, true, 3},
                                Case{2, 77, true, 3}};
    for (const Case& c : kCases) {
        Board b;
        std::vector<UserRecord> records;
        for (int i = 0; i < c.records; ++i) records.push_back(user_named("OLD CALLER " + std::to_string(i)));
        if (c.file_exists) b.write_users(records, std::string(c.partial, 'Z'));
        b.caller("NEW CALLER");
        EXPECT_EQ(find_user(*b, "NEW CALLER"), 0);
        b->user.record.city.assign("NEWTOWN");
        update_user(*b, false);
        EXPECT_EQ(b->call.record_number, c.number);
        auto users = b.users();
        EXPECT_EQ(b.read(b.user_file()).size(), static_cast<std::size_t>(c.number) * UserRecord::kSize);
        ASSERT_EQ(users.size(), static_cast<std::size_t>(c.number));
        EXPECT_EQ(users.back().name.text(), "NEW CALLER");
        EXPECT_EQ(users.back().city.text(), "NEWTOWN");
    }
}

// The field holds the first 28 characters. The second save has to search for the name as cut, or
// it would find no match and append the caller again.
TEST(UpdateUser, ANameLongerThanItsFieldIsSavedOnce) {
    Board b;
    b.caller("BARNABY FITZWILLIAM-HUNTINGDON THE THIRD");
    update_user(*b, false);
    update_user(*b, true);
    auto users = b.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name.text(), "BARNABY FITZWILLIAM-HUNTINGD");
}

TEST(UpdateUser, TwoNodesRegisteringOneNameWriteOneRecord) {
    Board b;
    platform::VirtualClock clock(testing::TestNode::kStart);
    // A second node on the same files, with a clock and call state of its own.
    Node other(b->host, clock);
    other.config = b->config;
    other.call.local_session = true;

    // Both nodes looked the name up before either wrote it.
    b.caller("NEW CALLER");
    other.call.caller_name = "NEW CALLER";
    // A save is refused while no password has been chosen, so a length has to be set even though
    // no password is typed here.
    other.user.password_length = 6;
    EXPECT_EQ(find_user(*b, "NEW CALLER"), 0);
    EXPECT_EQ(find_user(other, "NEW CALLER"), 0);
    b->user.record.city.assign("FIRST");
    other.user.record.city.assign("SECOND");
    update_user(*b, false);
    // This node still believes the name is new. It must look again while saving, find record 1 and
    // write there, not append a second one.
    update_user(other, false);

    auto users = b.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].city.text(), "SECOND");   // the later write wins
    EXPECT_EQ(other.call.record_number, 1);
}

TEST(UpdateUser, SaysInTheCallerLogWhyARecordWasNotWritten) {
    struct Case {
        std::string_view caller;
        std::size_t password_length;
        std::string_view reason;
    };
    // A missing name, a missing password and a password too short for access each give their own
    // reason. The log takes the name from the record, so even the row without a caller name
    // reports JOHN DOE.
    constexpr std::array kCases{Case{"", 8, kReasonNameMissing}, Case{"JOHN DOE", 0, kReasonPasswordMissing},
                                Case{"JOHN DOE", 3, kReasonNoAccess}};
    for (const Case& c : kCases) {
        Board b;
        b.write_users({user_named("ANN LEE")});
        b.caller(c.caller, c.password_length);
        b->user.record = user_named("JOHN DOE");
        update_user(*b, true);
        std::string log = b.caller_log();
        EXPECT_EQ(testing::count_of(log, " G User File Not Updated. Caller Was: JOHN DOE\r\n"), 1u) << c.reason;
        EXPECT_EQ(testing::count_of(log, " G " + std::string(c.reason) + "\r\n"), 1u) << c.reason;
        EXPECT_EQ(b.users().size(), 1u);
    }

    Board hung_up;   // a new caller gone before choosing a password: named from the call
    hung_up.caller("NEW CALLER", 0);
    update_user(*hung_up, true);
    EXPECT_EQ(testing::count_of(hung_up.caller_log(), " G User File Not Updated. Caller Was: NEW CALLER\r\n"), 1u);
    EXPECT_EQ(testing::count_of(hung_up.caller_log(), kReasonPasswordMissing), 1u);

    Board idle;   // no caller at all: nothing to save, nothing to say
    idle->user.record = user_named("JOHN DOE");
    update_user(*idle, true);
    EXPECT_EQ(idle.caller_log(), "");
    EXPECT_FALSE(std::filesystem::exists(idle.user_file()));
}

TEST(UpdateUser, AnOldPlainPasswordIsStoredHashedOnceVerified) {
    Board b;
    UserRecord old = user_named("JOHN DOE");
    old.password.assign("SECRET");
    b.write_users({old});
    // The length starts at 0, with which a save would be refused. Checking the right password sets
    // it to 6 and takes over the record with its new hash, and only then can update_user() store
    // it.
    b.caller("JOHN DOE", 0);
    ASSERT_EQ(find_user(*b, "JOHN DOE"), 1);
    ASSERT_TRUE(check_caller_password(b->user, "SECRET"));
    EXPECT_EQ(b->user.password_length, 6u);
    update_user(*b, false);

    UserRecord stored = b.users().at(0);
    EXPECT_EQ(stored.password.bytes, (std::array<std::uint8_t, 14>{}));
    EXPECT_TRUE(has_hashed_password(stored));
    EXPECT_THAT(b.read(b.user_file()), ::testing::Not(::testing::HasSubstr("SECRET")));
    EXPECT_TRUE(verify_password(stored, "SECRET"));
    EXPECT_FALSE(verify_password(stored, "SECRET1"));
}

// Another node that lets the first look through, keeps the exclusive open waiting, and changes
// the file meanwhile: replaces record `at` (from 1; past the end appends) by `records`.
pid_t change_while_held(const std::string& path, std::int64_t at, const std::vector<UserRecord>& records) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid != 0) {
        char byte = 0;
        // Waits for the child's byte, which is sent only once the child has the file open, so the
        // caller can rely on the file being held when this returns. The caller has to wait for the
        // returned process.
        ssize_t got = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        return got == 1 ? pid : -1;
    }
    // Shared reading lets the other node look at the file but keeps it from opening it
    // exclusively.
    auto reader = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone});
    // The child leaves through _exit() so that it does not run the test program's own cleanup or
    // go on with its tests.
    if (!reader) ::_exit(1);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::usleep(300'000);   // the writer has looked and now waits for the exclusive open
    // Opened while the first handle is still held, so the waiting node cannot slip in between.
    // Both are released when the process exits, after the change is complete.
    auto writer = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyNone});
    // Record numbers start at 1 and records take 256 bytes, so record 2 begins at offset 256.
    if (!writer || !writer->seek((at - 1) * 256, platform::Origin::Begin)) ::_exit(1);
    for (const UserRecord& r : records) {
        auto bytes = r.encode();
        if (!writer->write(bytes)) ::_exit(1);
    }
    ::_exit(0);
}

TEST(UpdateUser, AChangeMadeWhileTheWriterWaitsForTheLockIsSeen) {
    struct Case {
        std::string_view what;
        std::int64_t changed_at;
        std::vector<UserRecord> change;
        std::vector<std::string> names_after;   // the file afterwards
        std::string_view city_at_caller;         // what the caller's record holds afterwards
    };
    UserRecord by_other = user_named("JOHN DOE");
    by_other.city.assign("OTHER NODE");
    // Both rows make the earlier lookup wrong. In the first it found nobody, yet record 2 now
    // holds the caller and must be reused. In the second it found him at 2, which is now BOB
    // ROE's, so the save must go to record 3.
    const std::vector<Case> cases{
        // The caller is new; the other node registered him first.
        {"registered meanwhile", 2, {by_other}, {"ANN LEE", "JOHN DOE"}, "THIS NODE"},
        // The caller's record was given to someone else and the caller moved to the end.
        {"moved meanwhile", 2, {user_named("BOB ROE"), by_other}, {"ANN LEE", "BOB ROE", "JOHN DOE"}, "THIS NODE"},
    };
    for (const Case& c : cases) {
        Board b;
        std::vector<UserRecord> before{user_named("ANN LEE")};
        if (c.what == "moved meanwhile") before.push_back(user_named("JOHN DOE"));
        b.write_users(before);
        // A real clock, because waiting for another process takes real time.
        platform::SystemClock clock;
        Node node(b->host, clock);
        node.config = b->config;
        node.call.local_session = true;
        node.call.caller_name = "JOHN DOE";
        node.user.password_length = 6;
        // Looked up before the other process starts, so that the result is out of date by the time
        // of the save.
        find_user(node, "JOHN DOE");
        node.user.record = node.user.found;
        node.user.record.city.assign("THIS NODE");

        pid_t other = change_while_held(b.user_file(), c.changed_at, c.change);
        ASSERT_GT(other, 0);
        update_user(node, true);
        int status = 0;
        ::waitpid(other, &status, 0);
        // Any failed step in the child gives another status; then the file was not changed as
        // planned and the checks below would mean nothing.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;

        std::vector<std::string> names;
        for (const UserRecord& r : b.users()) names.push_back(r.name.text());
        EXPECT_EQ(names, c.names_after) << c.what;
        EXPECT_EQ(b.users().back().city.text(), c.city_at_caller) << c.what;
        EXPECT_EQ(node.call.record_number, static_cast<std::int32_t>(c.names_after.size())) << c.what;
    }
}

// Each child process is a node saving calls of the same callers as the other one, plus its own.
void save_calls(const Node& board, int child) {
    platform::SystemClock clock;
    Node node(board.host, clock);
    node.config = board.config;
    node.call.local_session = true;
    node.user.password_length = 6;
    // An exception must not escape into the test framework copied by the fork, so it becomes exit
    // status 3, which the parent reports.
    try {
        // The first 40 names are the same in both processes, so they compete for one record; the
        // last 10 are each child's own and compete for the end of the file.
        for (int i = 0; i < 50; ++i) {
            std::string name = i < 40 ? "SHARED " + std::to_string(i) : "ONLY" + std::to_string(child) + " " +
                                                                             std::to_string(i);
            node.call.caller_name = name;
            find_user(node, name);
            node.user.record = node.user.found;
            // Marks the writer in a second field: child 2 at step 7 stores 2007, and dividing by
            // 1000 gives the child back.
            node.user.record.uploads = static_cast<std::uint16_t>(child * 1000 + i);
            node.user.record.city.assign("CHILD " + std::to_string(child));
            update_user(node, i % 2 == 0);
        }
    } catch (...) {
        ::_exit(3);
    }
    ::_exit(0);
}

TEST(UpdateUser, TwoProcessesSavingAtOnceLoseAndDoubleNothing) {
    Board b;
    // Created before the forks so that both children wait on the same gate and start saving
    // together; otherwise the first could be done before the second begins.
    testing::StartGate gate;
    ASSERT_TRUE(gate.ok());
    std::vector<pid_t> children;
    for (int child = 1; child <= 2; ++child) {
        pid_t pid = ::fork();
        if (pid == 0) {
            gate.wait();
            // Does not return: it ends the process, so the child never reaches the parent's code
            // below.
            save_calls(*b, child);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    gate.open_gate();
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    EXPECT_EQ(b.read(b.user_file()).size() % UserRecord::kSize, 0u);
    std::map<std::string, int> seen;
    for (const UserRecord& r : b.users()) {
        ++seen[r.name.text()];
        int child = r.city.text() == "CHILD 1" ? 1 : r.city.text() == "CHILD 2" ? 2 : 0;
        ASSERT_NE(child, 0) << r.name.text();
        // The city and the uploads must name the same child. A record with one field from each
        // would mean that two saves had mixed.
        EXPECT_EQ(r.uploads / 1000, child) << r.name.text();   // one writer's record, whole
    }
    // 40 shared names and 10 from each of the two children. Fewer would be a lost record, and a
    // count above 1 a caller appended twice.
    EXPECT_EQ(seen.size(), 60u);
    for (auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

}  // namespace
}  // namespace zq::users
