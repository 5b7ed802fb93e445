/*
 * Runs whole logons on a scripted board and checks what the caller saw, how the call was left and
 * what reached the files. A scenario sets the configuration, writes any callers on file, queues
 * the keys and then calls logon(), which takes those keys as its questions come up. The keys must
 * be queued first, because the test gets control back only when logon() is done. Whether the
 * caller got in is read from call.connected(), and what was saved is read back from the user file.
 * The subscription date rule is tested directly, without a board.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <functional>

#include "board.h"
#include "io/caller_output.h"
#include "node/access.h"
#include "platform/clock.h"
#include "text_matchers.h"
#include "users/logon.h"
#include "users/password.h"

namespace zq::users {
namespace {

using formats::UserRecord;

constexpr std::int64_t kDay = 86400;
// The registration form, accepted.
constexpr std::string_view kForm =
    "01/02/70\r01/02/70\r12 main st\rboston\rma\r02134\rusa\r(617) 555-1212\rn\r(617) 555-1313\ry\r";

// A board whose settings let a caller in, so a test has to narrow one of them to see a refusal.
// The level tables are indexed by level minus one: level 1 uses entry 0 and gets 45 minutes.
struct LogonBoard : testing::Board {
    LogonBoard() {
        t->config.level_calls_per_day.fill(10);
        t->config.level_time_limit = {45, 60, 60, 60, 90, 90, 90, 90, 120, 240};
        t->call.caller_level = kNewCallerLevel;   // as every call starts
    }
    std::string sent() {
        // Flushed first, so that text still waiting in the output buffer is part of the result.
        io::flush_output(*t);
        return line->output();
    }
    // A caller on file with the password SECRET.
    UserRecord known(std::string_view name, std::uint8_t level, std::int64_t last_call) {
        UserRecord r = testing::user_named(name, level);
        EXPECT_TRUE(set_password(r, "SECRET"));
        r.street.assign("1 MAIN ST");
        r.city.assign("BOSTON");
        r.last_call = static_cast<std::uint32_t>(last_call);
        // A logon on the same day carries these on, giving 600 seconds used and call number 2; one
        // on a later day starts again at 0 seconds and call number 1.
        r.seconds_today = 600;
        r.calls_today = 1;
        r.line_feeds = 1;
        return r;
    }
    std::string chat_file() { return read((t->host.start_directory / "CHAT1").string()); }
};

TEST(Logon, NewCallerRegistersAndIsOnFile) {
    LogonBoard b;
    // Both names at the first question, in lower case: no last-name question.
    b.line->type("john smith\ry\r\r" + std::string(kForm) + "secret\rsecret\r\r");
    logon(*b);
    std::string out = b.sent();
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("What is Your Last Name?")));
    EXPECT_THAT(out, ::testing::HasSubstr("JOHN SMITH - Is This Correct (y/N)?   "));
    EXPECT_THAT(out, ::testing::HasSubstr("Installable Parameters:"));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Cant find")));   // no level file: nothing shown
    ASSERT_TRUE(b->call.connected());
    EXPECT_TRUE(b->limits.time_check_on);
    // The allowance is a point in time, not a length: the start of the call plus the 2700 seconds
    // of level 1.
    EXPECT_EQ(b->call.time_allowance, b->call.call_start + 45 * 60);

    auto users = b.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name.text(), "JOHN SMITH");
    EXPECT_EQ(users[0].level, 1);
    EXPECT_EQ(users[0].city.text(), "BOSTON");
    EXPECT_EQ(users[0].calls_today, 1);
    EXPECT_TRUE(has_hashed_password(users[0]));
    EXPECT_THAT(b.read(b.user_file()), ::testing::Not(::testing::HasSubstr("SECRET")));
    // The explicit length keeps the zero byte in the expected text, ten letters and a terminator;
    // built from the bare literal, the string would stop before it.
    EXPECT_EQ(b.chat_file().substr(0, 11), std::string("JOHN SMITH\0", 11));
    EXPECT_EQ(b.chat_file().size(), 30u);
}

// Being on the same day decides the greeting, the time already used and the call count together.
// The six-year row catches a comparison of only the first ten characters of the date text, which
// are the same in both years.
TEST(Logon, KnownCallerSameDayKeepsTheDayAndAYearAgoDoesNot) {
    struct Case {
        std::int64_t last_call;
        bool welcome_back;
    };
    const std::int64_t now = testing::TestNode::kStart;
    // 2020-12-23 was a Wednesday too: its date text begins like today's.
    const std::int64_t six_years_ago = now - (6 * 365 + 1) * kDay;
    ASSERT_EQ(platform::date_text(six_years_ago).substr(0, 10), platform::date_text(now).substr(0, 10));
    for (const Case& c : {Case{now - 3600, true}, Case{now - kDay, false}, Case{six_years_ago, false}}) {
        LogonBoard b;
        b.write_users({b.known("ANN OTHER", 5, c.last_call)});
        b.line->type("ann\rother\rsecret\r");
        logon(*b);
        std::string out = b.sent();
        ASSERT_TRUE(b->call.connected()) << out;
        EXPECT_EQ(out.find("Welcome Back!") != std::string::npos, c.welcome_back) << c.last_call;
        EXPECT_EQ(b->limits.seconds_used_earlier, c.welcome_back ? 600 : 0);
        EXPECT_EQ(b->user.record.calls_today, c.welcome_back ? 2 : 1);
        EXPECT_EQ(b->call.caller_level, 5);
        EXPECT_EQ(b->session.last_call_text, platform::date_text(c.last_call));
        EXPECT_EQ(b->term.line_feeds, 10);
        EXPECT_EQ(b->call.record_number, 1);
    }
}

// Three wrong answers each earn another try and the fourth ends the questions, so four passwords
// give three retry messages. The comment offered afterwards is one line long and is closed by the
// empty line.
TEST(Logon, FourWrongPasswordsEndTheCall) {
    LogonBoard b;
    b.write_users({b.known("ANN OTHER", 5, testing::TestNode::kStart - kDay)});
    std::string before = b.read(b.user_file());
    b.line->type("ann other\rone\rtwo\rthree\rfour\rforgot it\r\r");
    logon(*b);
    std::string out = b.sent();
    EXPECT_EQ(b.read(b.path("COMMENTS.BBS")),
              "Logon-Passwrd  -- Comment from ANN OTHER, Time: " + platform::date_text(b->clock.local_seconds()) +
                  "\n\rforgot it\r\n");
    EXPECT_EQ(testing::count_of(out, "Incorrect - Try Again"), 3u);
    EXPECT_THAT(out, ::testing::HasSubstr("Session Abort - Cannot Determine Password"));
    EXPECT_THAT(out, ::testing::HasSubstr("Please Leave a Comment for the SYSOP Explaining the Problem."));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("SECRET")));
    EXPECT_FALSE(b->call.connected());
    EXPECT_EQ(b.read(b.user_file()), before);
}

TEST(Logon, ACallerHashedInTheFirstFormIsRehashedOnFile) {
    LogonBoard b;
    UserRecord r = b.known("ANN OTHER", 5, testing::TestNode::kStart - kDay);
    // SECRET as the first form stored it: 64 MiB, libsodium's interactive passes.
    r.password_hash.fill(0);
    // Byte 0 holds the form, bytes 1 to 16 the salt and bytes 17 to 40 the 24-byte hash. Form 1 is
    // the one that a right password must turn into Standard.
    r.password_hash[0] = 1;
    // libsodium has to be initialised before use. It returns 1 if that was done earlier, so only a
    // negative result is a failure.
    ASSERT_EQ(sodium_init() < 0, false);
    randombytes_buf(r.password_hash.data() + 1, 16);
    ASSERT_EQ(crypto_pwhash(r.password_hash.data() + 17, 24, "SECRET", 6, r.password_hash.data() + 1,
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    b.write_users({r});
    b.line->type("ann other\rsecret\r");
    logon(*b);
    ASSERT_TRUE(b->call.connected()) << b.sent();
    auto users = b.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(password_form(users[0]), PasswordForm::Standard);
    EXPECT_NE(users[0].password_hash, r.password_hash);
    EXPECT_TRUE(verify_password(users[0], "SECRET"));
}

// Each row breaks a naming rule and must show its message, end the call and leave no record. Rows
// where the name is asked for again go on with empty names until the attempts are used up.
TEST(Logon, NameRulesRefuse) {
    struct Case {
        std::string typed;
        std::string message;
        bool disconnected;
    };
    std::string give_up = "\r\r\r\r\r\r\r\r\r\r";   // empty names until the attempts run out
    for (const Case& c : {
             Case{"abcdefghijklmn opqrstuvwxyzab\r" + give_up, "Maximum is 29 Characters", true},
             Case{"john smith2\r" + give_up, "Names Must Contain Only Alpha Characters", true},
             Case{give_up, "Unable to Determine Caller's Name", true},
             Case{"j smith\rn\r", "Your Name has Been Found to be Unacceptably Formatted for Some Reason", true},
             Case{"jjj smith\rn\r", "Session Abort - Illegal Logon Attempt - If This is Incorrect,", true},
             Case{"cool dude\rn\r", "Name Problem - (COOL DUDE) I don't Like DUDE", true},
         }) {
        LogonBoard b;
        b->config.illegal_name_fragment[3] = "DUDE";
        b.line->type(c.typed);
        logon(*b);
        std::string out = b.sent();
        EXPECT_THAT(out, ::testing::HasSubstr(c.message)) << c.typed << "\n" << out;
        EXPECT_EQ(!b->call.connected(), c.disconnected) << c.typed;
        EXPECT_TRUE(b.users().empty()) << c.typed;
    }
}

TEST(Logon, ARefusedNameMayBeExplainedInAComment) {
    LogonBoard b;
    b->config.illegal_name_fragment[3] = "DUDE";
    b.line->type("cool dude\ry\rit is my name\r\r");
    logon(*b);
    // From position 0, rfind can match only at the very start, so this tests for a prefix. It
    // stops short of the time.
    EXPECT_EQ(b.read(b.path("COMMENTS.BBS")).rfind("Illegal Logon  -- Comment from COOL DUDE, Time: ", 0), 0u);
    EXPECT_FALSE(b->call.connected());
}

// The one-word name passes in both sessions, but the level depends on where the keys come from.
// Both runs use the same keys, so a remote caller who types the sysop's name gains nothing beyond
// level 1.
TEST(Logon, TheSysopsOneWordNameMakesALevelTenRecordOnlyAtTheConsole) {
    for (bool local : {true, false}) {
        LogonBoard b;
        b->call.local_session = local;
        b->call.carrier = !local;
        std::string keys = "sysop\ry\r\r" + std::string(kForm) + "secret\rsecret\r\r\r";
        // At the console the keys come from the sysop's keyboard.
        if (local)
            for (char k : keys) b->console.local_keys.push_back(static_cast<std::uint8_t>(k));
        else
            b.line->type(keys);
        logon(*b);
        // A console session shows up in the transcript and a remote one on the line; joining the
        // two lets the same checks serve both.
        std::string out = b.sent() + b->console.transcript;
        EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("What is Your Last Name?")));
        EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Unacceptably Formatted")));
        auto users = b.users();
        ASSERT_EQ(users.size(), 1u) << out;
        EXPECT_EQ(users[0].name.text(), "SYSOP");
        EXPECT_EQ(users[0].level, local ? 10 : 1);
    }
}

TEST(Logon, SecondCallOfTheDayRefusedAfterTheLevelFile) {
    LogonBoard b;
    b->config.level_calls_per_day[0] = 1;
    b.write(b.path("LEVEL1"), "LEVEL ONE NEWS\r\n");
    b.write_users({b.known("ANN OTHER", 1, testing::TestNode::kStart - 3600)});
    b.line->type("ann other\rsecret\r");
    logon(*b);
    std::string out = b.sent();
    std::size_t level_file = out.find("LEVEL ONE NEWS");
    std::size_t refusal = out.find("Callers with Access Level 1 are Allowed 1 Call(s) Per Day");
    // Both texts must be found before their order is compared: npos is the largest value, so a
    // missing refusal would pass as coming later.
    ASSERT_NE(level_file, std::string::npos);
    ASSERT_NE(refusal, std::string::npos);
    EXPECT_LT(level_file, refusal);
    EXPECT_THAT(out, ::testing::HasSubstr("This is Call Number 2 for You Today"));
    EXPECT_THAT(out, ::testing::HasSubstr("Please Call Back Tomorrow"));
    EXPECT_FALSE(b->call.connected());
    EXPECT_EQ(b.users()[0].calls_today, 1);   // not written: refused before the save
}

// The last day itself still counts: on 12/23 a date of 12/22 has run out and 12/23 has not.
// Two-digit years split between 80 and 81, so 99 means 1999.
TEST(Logon, SubscriptionYears) {
    struct Case {
        int month, day, year;
        bool expired;
    };
    // Today is 2026-12-23.
    for (const Case& c : {Case{12, 22, 26, true}, Case{12, 23, 26, false}, Case{1, 1, 27, false},
                          Case{6, 1, 80, false},    // 2080
                          Case{6, 1, 81, true},     // 1981
                          Case{12, 31, 99, true}}) {
        UserRecord r;
        r.expiry_month = static_cast<std::uint8_t>(c.month);
        r.expiry_day = static_cast<std::uint8_t>(c.day);
        r.expiry_year = static_cast<std::uint8_t>(c.year);
        EXPECT_EQ(subscription_expired(r, testing::TestNode::kStart), c.expired) << c.month << "/" << c.day << "/" << c.year;
    }
}

// The rows share a level 5 caller whose subscription ended the day before, and differ in what
// set_up changes. Expiry lowers the level to 2 but keeps the caller on, a node minimum of 6 ends
// the call, and 300 baud leaves the level at 5. The date matters only in the row that makes this a
// subscription board.
TEST(Logon, AccessRules) {
    struct Case {
        const char* what;
        std::function<void(LogonBoard&)> set_up;
        std::string message;
        int level;   // 0: refused
    };
    for (const Case& c : {
             Case{"subscription ran out yesterday",
                  [](LogonBoard& b) {
                      b->config.subscription_board = true;
                      b->config.subscription_drop_level = 2;
                  },
                  "Your Subscription has Expired", 2},
             Case{"node minimum level", [](LogonBoard& b) { b->config.node_min_level = 6; },
                  "This Node Requires a Minimum Access Level of 6", 0},
             Case{"300 baud",
                  [](LogonBoard& b) {
                      b->call.rate_index = 0;
                      b->com.current_rate = 300;
                      b->config.time_limit_300_baud = 20;
                  },
                  "300 Baud Callers are Allowed 20 Minutes on this System", 5},
         }) {
        LogonBoard b;
        UserRecord r = b.known("ANN OTHER", 5, testing::TestNode::kStart - kDay);
        r.expiry_month = 12;
        r.expiry_day = 22;
        r.expiry_year = 26;
        b.write_users({r});
        c.set_up(b);
        b.line->type("ann other\rsecret\r");
        logon(*b);
        std::string out = b.sent();
        EXPECT_THAT(out, ::testing::HasSubstr(c.message)) << c.what << "\n" << out;
        EXPECT_EQ(b->call.connected(), c.level != 0) << c.what;
        if (c.level != 0) {
            EXPECT_EQ(b->call.caller_level, c.level) << c.what;
        }
    }
}

// Level 11 lies above the ten levels that have a time limit. The right password is typed, so the
// denial comes from the level alone.
TEST(Logon, LockedOutCallerIsDenied) {
    LogonBoard b;
    b.write_users({b.known("ANN OTHER", 11, testing::TestNode::kStart - kDay)});
    b.line->type("ann other\rsecret\r");
    logon(*b);
    EXPECT_THAT(b.sent(), ::testing::HasSubstr("ANN OTHER Denied Access"));
    EXPECT_FALSE(b->call.connected());
}

TEST(Logon, ClosedBoardRefusesUnknownNames) {
    LogonBoard b;
    b->config.closed_board = true;
    b.line->type("john smith\r");
    logon(*b);
    EXPECT_THAT(b.sent(), ::testing::HasSubstr("Unable to Determine Caller's Name"));
    EXPECT_FALSE(b->call.connected());
    EXPECT_TRUE(b.users().empty());
}

}  // namespace
}  // namespace zq::users
