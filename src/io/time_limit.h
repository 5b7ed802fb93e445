#pragma once
// The caller's daily time: what was used earlier today, and the check that ends the call when
// the day's allowance is used up.
#include <cstdint>

#include "node/time_limit_state.h"

namespace zq {
struct Node;
}

namespace zq::io {

// Seconds left of today's allowance (CallState::time_allowance, the local time at which it runs
// out, counted from call_start). When the clock passes midnight the call counts from midnight
// and the earlier use is forgotten. With the allowance used up (and the check on) the caller is
// told, the record saved and the call ended. 0 when the caller is not connected.
std::int64_t check_time_limit(Node& node);

}  // namespace zq::io
