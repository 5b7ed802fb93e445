#include "platform/open_waiting.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "temp_folder.h"

namespace zq::platform {
namespace {

constexpr OpenMode kReadShared{Access::Read, Share::DenyNone, Create::No};

// Locks are per open, so a second open in this process meets the first as another node's would.
struct HeldFile {
    testing::TempFolder folder;
    std::filesystem::path path = folder.write("STATS.BBS", "x");
    std::optional<ShareFile> holder{std::move(*share_open(path, {Access::ReadWrite, Share::DenyAll, Create::No}))};
    VirtualClock clock;
    int notices = 0;
    int waits = 0;
};

TEST(OpenWaiting, WaitsOutAConflictInStepsShowingTheNoticeOnce) {
    HeldFile t;
    const std::int64_t start = t.clock.monotonic_ms();
    WaitPolicy policy{.clock = &t.clock,
                      .step_ms = 250,
                      .notice = [&] { ++t.notices; },
                      .before_wait = [&] {
                          if (++t.waits == 3) t.holder.reset();   // the other node lets go
                      }};
    auto file = open_waiting(t.path, kReadShared, policy);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(t.notices, 1);
    EXPECT_EQ(t.waits, 3);
    EXPECT_EQ(t.clock.monotonic_ms() - start, 750);
}

TEST(OpenWaiting, GivesUpAtTheDeadlineOrWhenToldAndNeverWaitsOnOtherErrors) {
    HeldFile t;
    const std::int64_t start = t.clock.monotonic_ms();
    // The last step is cut short at the deadline; the conflict found there is returned.
    auto timed = open_waiting(t.path, kReadShared, {.clock = &t.clock, .deadline_ms = start + 350});
    ASSERT_FALSE(timed.ok());
    EXPECT_EQ(timed.error(), kDosAccessDenied);
    EXPECT_EQ(t.clock.monotonic_ms() - start, 350);

    // Told to stop at the first conflict: nothing shown, no time spent.
    auto stopped = open_waiting(t.path, kReadShared,
                                {.clock = &t.clock, .keep_waiting = [] { return false; }, .notice = [&] { ++t.notices; }});
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), kDosAccessDenied);
    EXPECT_EQ(t.notices, 0);
    EXPECT_EQ(t.clock.monotonic_ms() - start, 350);

    auto missing = open_waiting(t.folder.path() / "NOFILE", kReadShared,
                                {.clock = &t.clock, .notice = [&] { ++t.notices; }});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), 2);
    EXPECT_EQ(t.notices, 0);
    EXPECT_EQ(t.clock.monotonic_ms() - start, 350);
}

}  // namespace
}  // namespace zq::platform
