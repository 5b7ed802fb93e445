#include "platform/liveness_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "temp_folder.h"

namespace zq::platform {
namespace {

TEST(LivenessLock, OneHolderPerByteUntilItLetsGo) {
    testing::TempFolder folder;
    auto file = folder.path() / "NODES.LCK";
    auto first = claim_liveness(file, 2);
    ASSERT_TRUE(first);
    auto again = claim_liveness(file, 2);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), EAGAIN);
    EXPECT_TRUE(claim_liveness(file, 3));   // another node number
    EXPECT_TRUE(liveness_claimed(file, 2));
    EXPECT_FALSE(liveness_claimed(file, 3));   // let go when its claim went
    EXPECT_FALSE(liveness_claimed(folder.path() / "MISSING.LCK", 2));

    // Another process sees the claim too, and gets it once the holder is gone.
    pid_t child = ::fork();
    if (child == 0) ::_exit(claim_liveness(file, 2) ? 1 : 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    *first = LivenessLock();
    EXPECT_FALSE(liveness_claimed(file, 2));
    EXPECT_TRUE(claim_liveness(file, 2));
}

}  // namespace
}  // namespace zq::platform
