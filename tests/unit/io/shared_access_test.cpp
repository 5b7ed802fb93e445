/*
 * Checks how a node opens a file that another process holds: it waits and retries on a sharing
 * conflict, shows a waiting text, and returns other errors at once. A forked child holds the file,
 * and a pipe tells the parent when the hold is in place, so the open under test cannot get there
 * first. The first test needs real time to pass along with the child's sleep; the second measures
 * the wait on the test node's own clock.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "io/shared_access.h"
#include "platform/dos_error.h"
#include "test_node.h"

namespace zq::io {
namespace {

// Rows are searched one by one, so text wrapped over two rows is not found. The search resumes one
// place after each hit, so overlapping hits count: "aa" in "aaa" gives 2.
int count_on_screen(const platform::ScreenBuffer& screen, std::string_view text) {
    int found = 0;
    for (int row = 0; row < platform::ScreenBuffer::kRows; ++row) {
        std::string line;
        for (int column = 0; column < platform::ScreenBuffer::kColumns; ++column)
            line += static_cast<char>(screen.cell(row, column) & 0xFF);
        for (auto at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) ++found;
    }
    return found;
}

// A child process that holds path deny-all until it has slept hold_ms.
pid_t hold_file(const std::string& path, int hold_ms) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child keeps the file open through its sleep, and the hold ends when the process
        // exits.
        auto file = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyAll,
                                                platform::Create::IfMissing});
        // The byte carries the outcome of the open: 1 for held, 0 for failed, which the parent
        // turns into -1.
        char byte = file ? 1 : 0;
        ssize_t ignored = ::write(ready[1], &byte, 1);
        (void)ignored;
        ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has tried its open, so hold_file returns a pid only once the file is
    // held. The caller must reap that child.
    ssize_t got = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return got == 1 && byte == 1 ? pid : -1;
}

TEST(SharedAccess, WaitsForAnotherNodeWhileTheCallerIsConnected) {
    testing::TestNode t;
    // The child sleeps 400 ms of real time, so the waiting node needs a clock that moves with it.
    platform::SystemClock clock;
    Node node(t->host, clock);
    node.config = t->config;
    // A local session counts as a connected caller, which is what keeps the node waiting.
    node.call.local_session = true;
    pid_t holder = hold_file(t.folder.dir() + "USERS.BBS", 400);
    ASSERT_GT(holder, 0);

    auto file = open_shared_waiting(node, t.folder.dir(), "USERS.BBS",
                                    {platform::Access::ReadWrite, platform::Share::DenyWrite, platform::Create::No});
    EXPECT_TRUE(file.ok());
    // The text appears once, however many times the open was retried.
    EXPECT_EQ(count_on_screen(node.screen, kWaitingText), 1);
    ::waitpid(holder, nullptr, 0);
}

TEST(SharedAccess, GivesUpWithNobodyConnectedAndNeverWaitsOnOtherErrors) {
    testing::TestNode t;
    pid_t holder = hold_file(t.folder.dir() + "STATS.BBS", 1500);
    ASSERT_GT(holder, 0);
    std::int64_t start = t.clock.monotonic_ms();
    // The final 2000 is the longest wait in milliseconds when nobody is connected; after it the
    // sharing error itself is returned.
    auto held = open_shared_waiting(*t, t.folder.dir(), "STATS.BBS",
                                    {platform::Access::Read, platform::Share::DenyNone, platform::Create::No},
                                    0660, 2000);
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error(), platform::kDosAccessDenied);
    EXPECT_GE(t.clock.monotonic_ms() - start, 2000);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // A missing folder is not a sharing conflict: no waiting, no message.
    platform::ScreenBuffer before = t->screen;
    std::int64_t now = t.clock.monotonic_ms();
    auto missing = open_shared_waiting(*t, t.folder.dir() + "NOWHERE\\", "USERS.BBS",
                                       {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error(), platform::kDosAccessDenied);
    // Exact equality shows that not even one short sleep took place.
    EXPECT_EQ(t.clock.monotonic_ms(), now);
    // The first half of the test may have left the waiting text on the screen, so the count is
    // compared with the earlier one instead of with zero.
    EXPECT_EQ(count_on_screen(t->screen, kWaitingText), count_on_screen(before, kWaitingText));
}

}  // namespace
}  // namespace zq::io
