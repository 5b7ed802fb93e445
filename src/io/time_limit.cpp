/*
 * Works out what is left of the caller's daily time and ends the call once it is overdrawn. Each
 * check first moves a call that began before today to midnight, changing the shared call and limit
 * state, so later checks count from there.
 */
#include "io/time_limit.h"

#include <algorithm>

#include "io/caller_output.h"
#include "io/disconnect.h"
#include "node/node.h"

namespace zq::io {

namespace {
constexpr std::int64_t kDaySeconds = 86400;

// Local-epoch seconds floor to the local midnight before them.
std::int64_t midnight_of(std::int64_t local_seconds) {
    std::int64_t day = local_seconds / kDaySeconds;
    // Division rounds toward zero, so -1 would give day 0; the step down gives -86400.
    if (local_seconds < 0 && local_seconds % kDaySeconds != 0) --day;
    return day * kDaySeconds;
}
}  // namespace

std::int64_t check_time_limit(Node& node) {
    if (!caller_connected(node)) return 0;
    core::CallState& call = node.call;
    TimeLimitState& limits = node.limits;
    std::int64_t now = node.clock.local_seconds();

    std::int64_t allowance = static_cast<std::int64_t>(call.time_allowance) - call.call_start;
    std::int64_t midnight = midnight_of(now);
    if (call.call_start < midnight) {
        // A new day began during the call: it has the whole allowance again.
        call.call_start = midnight;
        // The length of the allowance is kept: a call begun at 23:50 with 3600 seconds has 3000
        // left at 00:10.
        call.time_allowance = static_cast<std::int32_t>(midnight + allowance);
        limits.seconds_used_earlier = 0;
    }

    std::int64_t used = limits.seconds_used_earlier + std::max<std::int64_t>(0, now - call.call_start);
    std::int64_t left = allowance - used;
    // Exactly 0 seconds left does not yet end the call.
    if (left < 0 && limits.time_check_on) {
        put_line(node, "Your Time Limit has been Exceeded for Today");
        flush_output(node);
        node.hooks.save_caller(node, true);
        disconnect_caller(node);
        return 0;
    }
    return std::max<std::int64_t>(0, left);
}

}  // namespace zq::io
