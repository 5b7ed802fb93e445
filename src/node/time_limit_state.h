#pragma once
// The caller's daily time as the node keeps it during a call (checked by io/time_limit.h).
#include <cstdint>

namespace zq::io {

struct TimeLimitState {
    bool time_check_on = false;              // set at the end of logon: the limit is enforced from then
    std::int64_t seconds_used_earlier = 0;   // time used in earlier calls today (from the caller's record)
};

}  // namespace zq::io
