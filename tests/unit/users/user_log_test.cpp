/*
 * Checks what append_user_log leaves in the user log by reading the file back and decoding it as
 * fixed-size records. Tests that need an existing log build one from records whose city field
 * holds their sequence number, so the survivors show which ones were dropped. The cases cover a
 * normal call, a node without a caller, a broken tail, the trim at the size limit, and two
 * processes sharing one log. In that last case the parent forks both children before opening the
 * gate, and reads the log only after both have ended.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "board.h"
#include "users/user_file.h"
#include "users/user_log.h"

namespace zq::users {
namespace {

using formats::UserLogRecord;
using testing::Board;

// Decodes whole records only. A shorter tail is left out silently, so tests that care about stray
// bytes check the file size as well.
std::vector<UserLogRecord> log_records(const Board& b) {
    std::string bytes = b.read(b.path(kUserLogName));
    std::vector<UserLogRecord> records;
    for (std::size_t at = 0; at + UserLogRecord::kSize <= bytes.size(); at += UserLogRecord::kSize) {
        auto data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        // A span of fixed extent must be given exactly that length, so 120 has to stay equal to
        // UserLogRecord::kSize.
        records.push_back(UserLogRecord::decode(std::span<const std::uint8_t, UserLogRecord::kSize>(data, 120)));
    }
    return records;
}

UserLogRecord numbered(int n) {
    UserLogRecord r;
    r.name.assign("OLD CALLER");
    r.city.assign(std::to_string(n));
    return r;
}

// Numbers the records from 0, oldest first, and adds the tail as raw bytes: log_of(3, "BROKEN") is
// 3 * 120 + 6 = 366 bytes.
std::string log_of(int records, std::string_view tail = {}) {
    std::string bytes;
    for (int n = 0; n < records; ++n) {
        auto encoded = numbered(n).encode();
        bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    return bytes + std::string(tail);
}

TEST(UserLog, RecordsTheCallWithItsRealTimeOnline) {
    Board b;
    b.write_users({testing::user_named("JOHN DOE")});
    b.caller("JOHN DOE");
    b->call.call_start = b.t.clock.local_seconds();
    b->call.rate_index = 4;
    // 3723 seconds after call_start, which the record must show as 01:02:03.
    b.t.clock.advance_ms((3600 + 2 * 60 + 3) * 1000);
    find_user(*b, "JOHN DOE");   // the logoff's save searches the file again
    b->user.record.city.assign("SPRINGFIELD");
    update_user(*b, true);
    append_user_log(*b);

    auto records = log_records(b);
    ASSERT_EQ(records.size(), 1u);
    UserLogRecord expected;
    expected.name.assign("JOHN DOE");
    expected.began.assign("Wed Dec 23 13:51:59 2026");
    expected.time_online.assign("01:02:03");
    expected.rate.assign("9600");
    expected.city.assign("SPRINGFIELD");
    EXPECT_EQ(records[0], expected);
}

TEST(UserLog, NothingIsWrittenWithoutACaller) {
    for (std::string_view name : {"System Available", ""}) {
        Board b;
        b->call.caller_name = std::string(name);
        append_user_log(*b);
        EXPECT_EQ(b.read(b.path(kUserLogName)), "") << name;
    }
}

TEST(UserLog, APartialRecordLeftAtTheEndIsOverwritten) {
    Board b;
    // The append must start at byte 360, over the six stray bytes, and end at 480, which makes the
    // new record the fourth.
    b.write(b.path(kUserLogName), log_of(3, "BROKEN"));
    b.caller("JOHN DOE");
    append_user_log(*b);
    auto records = log_records(b);
    EXPECT_EQ(b.read(b.path(kUserLogName)).size(), 4 * UserLogRecord::kSize);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].name.text(), "JOHN DOE");
}

TEST(UserLog, ReachingTheLimitDropsTheOldest454Records) {
    // first_kept is the city number expected in front after the append. Numbering starts at 0, so
    // dropping 454 records leaves number 454 first.
    struct Case {
        int records_before;
        std::size_t records_after;
        int first_kept;
    };
    // 1599 + 1 = 192 000 bytes: trimmed; 1598 + 1 stays.
    constexpr std::array kCases{Case{1599, 1600 - 454, 454}, Case{1598, 1599, 0}};
    for (const Case& c : kCases) {
        Board b;
        b.write(b.path(kUserLogName), log_of(c.records_before));
        b.caller("JOHN DOE");
        append_user_log(*b);
        auto records = log_records(b);
        EXPECT_EQ(b.read(b.path(kUserLogName)).size() % UserLogRecord::kSize, 0u);
        ASSERT_EQ(records.size(), c.records_after) << c.records_before;
        EXPECT_EQ(records.front().city.text(), std::to_string(c.first_kept));
        EXPECT_EQ(records.back().name.text(), "JOHN DOE");
    }
}

// Runs in a forked child with a Node of its own and never returns. Leaving through _exit keeps the
// child from carrying on with the parent's test and from running destructors on its copies of the
// parent's objects.
void append_calls(const Node& board, int child, int calls) {
    platform::SystemClock clock;
    Node node(board.host, clock);
    node.config = board.config;
    node.call.local_session = true;
    node.call.caller_name = "CHILD " + std::to_string(child);
    for (int n = 0; n < calls; ++n) {
        node.user.record.city.assign(std::to_string(n));
        append_user_log(node);
    }
    ::_exit(0);
}

TEST(UserLog, TwoProcessesAppendingAtOnceLoseAndDoubleNothing) {
    Board b;
    constexpr int kCalls = 1000;
    // Holds the children back until both exist, so that their appends can overlap.
    testing::StartGate gate;
    ASSERT_TRUE(gate.ok());
    std::vector<pid_t> children;
    for (int child = 1; child <= 2; ++child) {
        pid_t pid = ::fork();
        if (pid == 0) {
            gate.wait();
            append_calls(*b, child, kCalls);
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

    // 2000 appends, one trim at the 1600th: the newest 1546 records stay, and each node's records
    // among them are its last ones, in order, with none missing and none twice.
    auto records = log_records(b);
    EXPECT_EQ(b.read(b.path(kUserLogName)).size(), records.size() * UserLogRecord::kSize);
    ASSERT_EQ(records.size(), 2000u - 454u);
    std::map<std::string, std::vector<int>> by_child;
    for (const auto& r : records) by_child[r.name.text()].push_back(std::stoi(r.city.text()));
    // Even if one child wrote all its 1000 records first, 546 of them would outlast the trim, so
    // both names must appear.
    ASSERT_EQ(by_child.size(), 2u);
    for (auto& [name, numbers] : by_child) {
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.back(), kCalls - 1) << name;
        // A lost record would show as a step of two, a doubled one as a step of zero. The trim
        // cuts only at the front, so it cannot cause a gap here.
        for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << name;
    }
}

}  // namespace
}  // namespace zq::users
