/*
 * Repeats a shared open in a loop, handing back the latest share_open result, success or error,
 * whichever way the loop ends.
 */
#include "platform/open_waiting.h"

#include <algorithm>

#include "platform/dos_error.h"

namespace zq::platform {

Result<ShareFile, int> open_waiting(const std::filesystem::path& path, OpenMode mode, const WaitPolicy& policy,
                                    mode_t perms) {
    bool told = false;
    for (;;) {
        auto file = share_open(path, mode, perms);
        if (file || file.error() != kDosAccessDenied) return file;
        if (policy.clock != nullptr && policy.clock->monotonic_ms() >= policy.deadline_ms) return file;
        if (policy.keep_waiting && !policy.keep_waiting()) return file;
        if (!told && policy.notice) policy.notice();
        told = true;
        if (policy.before_wait) policy.before_wait();
        if (policy.clock != nullptr) {
            // Read afresh because notice and before_wait may have used up time; now 950, step_ms
            // 100 and deadline_ms 1000 give min(1000, 1050) = 1000.
            const std::int64_t now = policy.clock->monotonic_ms();
            policy.clock->wait({}, std::min(policy.deadline_ms, now + policy.step_ms));
        }
    }
}

}  // namespace zq::platform
