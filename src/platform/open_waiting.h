#pragma once
// The waiting rule for files that another node holds: an open that meets a sharing conflict (DOS
// error 5) is tried again, a step at a time, until it succeeds, fails otherwise, or the policy
// gives up. Every other error returns at once. What the wait shows, how long a step is and when to
// give up differ between callers; the loop is this one.
//
// At each conflict, in this order: the deadline and keep_waiting may give up (the conflict is
// returned); the notice is shown, the first time only; before_wait runs; then one step is waited on
// the clock (cut short at the deadline).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/share_file.h"

namespace zq::platform {

inline constexpr std::int64_t kWaitStepMs = 100;
inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

struct WaitPolicy {
    // The steps are waited on this clock; without one, keep_waiting does the waiting itself.
    Clock* clock = nullptr;
    std::int64_t step_ms = kWaitStepMs;
    // Monotonic milliseconds on the clock; a conflict met at or after it is returned.
    std::int64_t deadline_ms = kNoDeadline;
    // Asked at each conflict; false gives up (the caller has gone, the node is stopping).
    std::function<bool()> keep_waiting = {};
    // Shown once, at the first conflict that is waited out ("Waiting for File Access...").
    std::function<void()> notice = {};
    // Runs before each step, e.g. to keep the sysop's console answering.
    std::function<void()> before_wait = {};
};

Result<ShareFile, int> open_waiting(const std::filesystem::path& path, OpenMode mode, const WaitPolicy& policy,
                                    mode_t perms = 0660);

}  // namespace zq::platform
