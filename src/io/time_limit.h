#pragma once
// The caller's daily time: what was used earlier today, and the check that ends the call when
// the day's allowance is used up.
#include <cstdint>

namespace zq {
struct Node;
}

namespace zq::io {

struct TimeLimitState {
    bool time_check_on = false;              // set at the end of logon: the limit is enforced from then
    std::int64_t seconds_used_earlier = 0;   // time used in earlier calls today (from the caller's record)
};

// Seconds left of today's allowance (CallState::time_allowance, the local time at which it runs
// out, counted from call_start). When the clock passes midnight the call counts from midnight
// and the earlier use is forgotten. With the allowance used up (and the check on) the caller is
// told, the record saved and the call ended. 0 when the caller is not connected.
std::int64_t check_time_limit(Node& node);

}  // namespace zq::io
