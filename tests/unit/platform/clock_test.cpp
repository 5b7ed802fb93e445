/*
 * Checks date text, waiting on both clocks, and the reading of host settings. A wait takes
 * descriptors and a deadline in monotonic milliseconds and returns how many are ready, or 0 at the
 * deadline; pipes provide the descriptors. The settings come through a lookup function, here
 * backed by a map, so the real environment plays no part.
 */
#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/host_settings.h"

namespace zq::platform {
namespace {

TEST(Clock, DateText) {
    // A one-digit day is padded with a space, which keeps the text at 24 characters. The last
    // value is 2^32 - 1, beyond a signed 32-bit count.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Thu Jan  1 00:00:00 1970"},
        {1798033919, "Wed Dec 23 13:51:59 2026"},
        {951782400, "Tue Feb 29 00:00:00 2000"},
        {4294967295LL, "Sun Feb  7 06:28:15 2106"},
    };
    for (auto [seconds, text] : cases) {
        EXPECT_EQ(date_text(seconds), text);
        EXPECT_EQ(date_text(seconds).size(), 24u);
        EXPECT_EQ(local_seconds_of(calendar(seconds)), seconds);
    }
}

TEST(Clock, VirtualWaitJumpsToTheDeadlineUnlessSomethingIsReady) {
    VirtualClock clock(1000);
    std::int64_t start = clock.monotonic_ms();
    EXPECT_EQ(clock.wait({}, start + 180'000), 0);
    EXPECT_EQ(clock.monotonic_ms(), start + 180'000);
    // 180,000 ms are 180 seconds, so the wall clock moves with the monotonic one, from 1000 to
    // 1180.
    EXPECT_EQ(clock.local_seconds(), 1180);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    pollfd p{fds[0], POLLIN, 0};
    EXPECT_EQ(clock.wait(std::span<pollfd>(&p, 1), clock.monotonic_ms() + 5000), 1);
    // A descriptor was ready, so no virtual time may pass.
    EXPECT_EQ(clock.monotonic_ms(), start + 180'000);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Clock, SystemWaitBlocksUntilReadyOrDeadline) {
    SystemClock clock;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pollfd p{fds[0], POLLIN, 0};
    std::int64_t start = clock.monotonic_ms();
    EXPECT_EQ(clock.wait(std::span<pollfd>(&p, 1), start + 30), 0);
    // One below the 30 asked for, so a wait that reads a millisecond short still passes.
    EXPECT_GE(clock.monotonic_ms() - start, 29);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(clock.wait(std::span<pollfd>(&p, 1), clock.monotonic_ms() + 10'000), 1);
    EXPECT_TRUE(p.revents & POLLIN);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(HostSettings, DefaultsAndOverrides) {
    std::map<std::string, std::string> env{{"ZQBBS_DRIVE_D", "/srv/files"},
                                           {"ZQBBS_DRIVE_E", "e-drive"},
                                           {"ZQBBS_COM1", "tty:/dev/ttyS0"},
                                           {"ZQBBS_LPT1", "|lpr"},
                                           {"ZQBBS_VIDEO", "mono"}};
    auto s = HostSettings::read("/board", [&](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
    // Drive letters work in either case. An absolute override is used as it is, a relative one
    // goes below the base folder, and both gain a closing slash.
    EXPECT_EQ(s.drive_folder('c'), "/board/drive_c/");
    EXPECT_EQ(s.drive_folder('D'), "/srv/files/");
    EXPECT_EQ(s.drive_folder('E'), "/board/e-drive/");
    EXPECT_EQ(s.com[1], "tty:/dev/ttyS0");
    // Ports without an override count upwards: 2321 plus the COM number, so 2 gives 2323 and 8
    // gives 2329.
    EXPECT_EQ(s.com[2], "telnet:127.0.0.1:2323");
    EXPECT_EQ(s.com[8], "telnet:127.0.0.1:2329");
    EXPECT_EQ(s.lpt[1], "|lpr");
    EXPECT_TRUE(s.lpt[2].empty());
    EXPECT_TRUE(s.screen_file.empty());
    EXPECT_TRUE(s.zqcomm.empty());
    EXPECT_TRUE(s.monochrome);
}

}  // namespace
}  // namespace zq::platform
