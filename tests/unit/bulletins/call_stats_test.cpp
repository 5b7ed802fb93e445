/*
 * Checks how calls are recorded in STATS.BBS when several nodes of a board share it. join_board
 * points nodes at one folder, so that file is the only state they have in common. end_call sets a
 * caller and runs write_stats, which merges the node's indicators with those on disk; on_disk
 * decodes the result apart from node memory, and read_stats shows what another node learns from
 * it. The last test uses two forked processes to check that simultaneous updates lose nothing.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "bulletins/call_stats.h"
#include "formats/stats_file.h"
#include "node/config_defaults.h"
#include "node/config_loader.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::bulletins {
namespace {

using formats::StatsRecord;

// A recent-caller entry is a fixed byte array that need not end in NUL, so strnlen stops at the
// first NUL or at the array's end. A slot never filled gives an empty string.
std::string entry(const StatsRecord& record, std::size_t i) {
    const auto& e = record.recent_callers[i];
    return std::string(reinterpret_cast<const char*>(e.data()), strnlen(reinterpret_cast<const char*>(e.data()), e.size()));
}

// A node of the board in `folder` (another node's TestNode folder).
void join_board(testing::TestNode& t, const std::string& folder, int node_number, int port) {
    // Nodes given the same folder read and write the same STATS.BBS. The node number picks the
    // acknowledgement slot, while the port is the digit in front of the caller's name: node 1 on
    // port 2 is listed as "2-...".
    t->config.bbs_path = folder;
    t->config.node_number = static_cast<std::int16_t>(node_number);
    t->config.modem_port = static_cast<std::uint8_t>(port);
}

void end_call(testing::TestNode& t, const std::string& name, int rate_index) {
    t->call.caller_name = name;
    t->call.rate_index = rate_index;
    ASSERT_TRUE(write_stats(*t));
}

// Reads from the node's own temporary folder, not from config.bbs_path, so with several nodes pass
// the one whose folder is the board.
StatsRecord on_disk(testing::TestNode& t) {
    return formats::decode_stats(zq::testing::read_bytes(t.folder.dir() + "STATS.BBS"));
}

TEST(CallStats, TheEarlierLayoutIsReadAndRewrittenInTheCurrentOne) {
    testing::TestNode t;
    StatsRecord old;
    old.total_calls = 1000;
    old.calls_300 = 10;
    old.calls_1200 = 20;
    old.calls_2400 = 30;
    old.calls_4800 = 40;
    old.calls_9600 = 50;
    old.calls_today = 7;
    old.new_mail = 1;
    old.recent_callers[0] = formats::recent_caller_entry(1, "OLD CALLER");
    auto bytes = formats::encode_earlier_stats(old);
    // The encoder yields 660 bytes and the acknowledgements begin at offset 560, so the cut leaves
    // a file without them that must still be readable.
    bytes.resize(560);
    zq::testing::write_bytes(t.folder.dir() + "STATS.BBS", bytes);

    join_board(t, t.folder.dir(), 1, 2);
    end_call(t, "new caller", 2);

    auto file = zq::testing::read_bytes(t.folder.dir() + "STATS.BBS");
    ASSERT_EQ(file.size(), 3184u);
    StatsRecord now = formats::decode_stats(file);
    EXPECT_EQ(now.total_calls, 1001u);
    EXPECT_EQ(now.calls_300, 10u);
    EXPECT_EQ(now.calls_2400, 31u);
    EXPECT_EQ(now.calls_9600, 50u);
    EXPECT_EQ(now.calls_today, 8u);
    EXPECT_EQ(now.new_mail, 1);
    EXPECT_EQ(entry(now, 0), "2-NEW CALLER                ");
    EXPECT_EQ(entry(now, 1), "1-OLD CALLER                ");
    EXPECT_EQ(entry(now, 2), "");
}

TEST(CallStats, AcknowledgementsAreWrittenWhereTheEarlierLayoutKeepsThem) {
    testing::TestNode t;
    StatsRecord old;
    old.new_comments = 1;
    old.acknowledgements[1] = formats::kForgetComments;   // node 2
    for (std::size_t i = 0; i < formats::kEarlierRecentCallers; ++i)
        old.recent_callers[i] = formats::recent_caller_entry(3, "CALLER " + std::to_string(i));
    auto bytes = formats::encode_earlier_stats(old);   // 660 bytes
    zq::testing::write_bytes(t.folder.dir() + "STATS.BBS", bytes);

    join_board(t, t.folder.dir(), 2, 2);
    // The file still says new_comments, but the acknowledgement pending for this node wins:
    // read_stats drops the indicator and clears the slot in the file.
    ASSERT_TRUE(read_stats(*t));
    EXPECT_FALSE(t->stats.new_comments);

    auto after = zq::testing::read_bytes(t.folder.dir() + "STATS.BBS");
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after[561], 0);
    // Offset 84 lies in the recent callers of this layout: untouched.
    bytes[561] = 0;
    // With the one expected change applied to the original image, comparing whole files shows that
    // no other byte changed.
    EXPECT_EQ(after, bytes);
}

TEST(CallStats, TheSysopsAcknowledgementReachesEveryNode) {
    testing::TestNode node2;
    testing::TestNode node5;
    std::string board = node2.folder.dir();
    join_board(node2, board, 2, 2);
    join_board(node5, board, 5, 5);

    // A comment arrives on node 5; node 2 learns of it at its next read.
    node5->stats.new_comments = true;
    end_call(node5, "A CALLER", 2);
    ASSERT_TRUE(read_stats(*node2));
    EXPECT_TRUE(node2->stats.new_comments);

    // The sysop reads the comments on node 2: cleared there at once...
    node2->stats.read_comments = true;
    // Slots are indexed by node number minus one: node 5's slot 4 is marked, while node 2's slot 1
    // stays 0 because node 2 clears its own flag directly.
    end_call(node2, "THE SYSOP", 2);
    EXPECT_FALSE(node2->stats.new_comments);
    StatsRecord file = on_disk(node2);
    EXPECT_EQ(file.new_comments, 0);
    EXPECT_EQ(file.acknowledgements[4], formats::kForgetComments);
    EXPECT_EQ(file.acknowledgements[1], 0);

    // ...and on node 5 at its next read, although node 5 still remembered the flag.
    EXPECT_TRUE(node5->stats.new_comments);
    ASSERT_TRUE(read_stats(*node5));
    EXPECT_FALSE(node5->stats.new_comments);
    // That read used up the slot, so an indicator raised later is not cancelled by it.
    EXPECT_EQ(on_disk(node2).acknowledgements[4], 0);
}

TEST(CallStats, IndicatorsAreCombinedNotOverwritten) {
    testing::TestNode a;
    testing::TestNode b;
    join_board(a, a.folder.dir(), 1, 1);
    join_board(b, a.folder.dir(), 2, 2);
    a->stats.new_files = true;
    end_call(a, "UPLOADER", 2);
    end_call(b, "READER", 2);   // b never saw the upload, and does not erase it
    // write_stats also brings the merged indicators back into the node's memory, so b learns of
    // the upload without a separate read.
    EXPECT_TRUE(b->stats.new_files);
    EXPECT_EQ(on_disk(a).new_files, 1);
}

TEST(CallStats, CountsByRateAndTheSysopsCalls) {
    testing::TestNode t;
    join_board(t, t.folder.dir(), 1, 2);
    t->config.sysop_name_upper = "JANE SYSOP";
    // One call at each index from 0 to 6 makes seven in total. Indexes 0 to 3 have a counter each,
    // and 4, 5 and 6 share calls_9600, hence 3.
    for (int index = 0; index <= 6; ++index) end_call(t, "CALLER", index);
    StatsRecord r = on_disk(t);
    EXPECT_EQ(r.total_calls, 7u);
    EXPECT_EQ(r.calls_today, 7u);
    EXPECT_EQ(r.calls_300, 1u);
    EXPECT_EQ(r.calls_1200, 1u);
    EXPECT_EQ(r.calls_2400, 1u);
    EXPECT_EQ(r.calls_4800, 1u);
    EXPECT_EQ(r.calls_9600, 3u);   // 9600 and faster

    // The sysop's call is listed but not counted, and starts the day's count again.
    end_call(t, "jane sysop", 2);
    r = on_disk(t);
    EXPECT_EQ(r.total_calls, 7u);
    EXPECT_EQ(r.calls_today, 0u);
    EXPECT_EQ(entry(r, 0), "2-JANE SYSOP                ");
}

TEST(CallStats, NoCallerNoUpdate) {
    for (const char* name : {"", " ", "System Available"}) {
        testing::TestNode t;
        t->call.caller_name = name;
        EXPECT_FALSE(write_stats(*t));
        EXPECT_FALSE(std::filesystem::exists(t.folder.dir() + "STATS.BBS"));
    }
}

TEST(CallStats, AMissingFolderIsReported) {
    testing::TestNode t;
    t->config.bbs_path = t.folder.dir() + "missing/";
    EXPECT_FALSE(read_stats(*t));
    t->call.caller_name = "A CALLER";
    EXPECT_FALSE(write_stats(*t));
}

// Two node processes end calls against one STATS.BBS at full speed.
TEST(CallStats, TwoProcessesLoseNoCallAndNoCaller) {
    testing::TempFolder folder;
    constexpr int kCalls = 300;
    std::vector<pid_t> children;
    for (int port : {1, 2}) {
        // The child must leave through _exit: returning would run the rest of the test a second
        // time and destroy `folder` while the parent still uses it.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            platform::SystemClock clock;
            auto settings = platform::HostSettings::read(folder.path(), [](const std::string&) { return std::nullopt; });
            Node node(std::move(settings), clock);
            auto config = core::parse_configuration(core::default_configuration_text(), "ZQ-BBS.CFG", {}, nullptr);
            if (config) node.config = std::move(*config);
            node.config.bbs_path = folder.dir();
            node.config.node_number = static_cast<std::int16_t>(port);
            node.config.modem_port = static_cast<std::uint8_t>(port);
            node.config.sysop_name_upper = "NOBODY";
            bool ok = true;
            for (int call = 0; call < kCalls; ++call) {
                // Node 1 raises the mail indicator once; node 2's rewrites must keep it.
                if (port == 1 && call == 0) node.stats.new_mail = true;
                node.call.caller_name = "CALLER " + std::to_string(call);
                // Each process has its own rate, so calls_300 and calls_2400 show separately
                // whether either lost a call.
                node.call.rate_index = port == 1 ? 0 : 2;
                ok = write_stats(node) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    auto bytes = zq::testing::read_bytes(folder.dir() + "STATS.BBS");
    ASSERT_EQ(bytes.size(), 3184u);
    StatsRecord r = formats::decode_stats(bytes);
    EXPECT_EQ(r.total_calls, 2u * kCalls);
    EXPECT_EQ(r.calls_today, 2u * kCalls);
    EXPECT_EQ(r.calls_300, static_cast<std::uint32_t>(kCalls));
    EXPECT_EQ(r.calls_2400, static_cast<std::uint32_t>(kCalls));
    EXPECT_EQ(r.new_mail, 1);

    // Newest first: each node's calls appear in falling order without a gap.
    std::map<int, int> next_expected;
    for (std::size_t i = 0; i < StatsRecord::kRecentCallers; ++i) {
        std::string text = entry(r, i);
        // The prefix "1-CALLER " is nine characters, so the call number starts at index 9 and the
        // shortest valid entry has ten. stoi stops at the padding after the number.
        ASSERT_GE(text.size(), 10u) << i;
        int port = text[0] - '0';
        int call = std::stoi(text.substr(9));
        // The first entry seen for a port only sets its starting point, except at the top of the
        // list, where the last write must be call 299 of one process. After 299 the next entry of
        // that port must be 298, however many entries of the other port lie between.
        if (next_expected.count(port) == 0) {
            if (i == 0) {
                EXPECT_EQ(call, kCalls - 1);
            }
        } else {
            EXPECT_EQ(call, next_expected[port]) << "entry " << i;
        }
        next_expected[port] = call - 1;
    }
}

}  // namespace
}  // namespace zq::bulletins
