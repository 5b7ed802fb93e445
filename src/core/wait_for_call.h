#pragma once
// Between calls: the modem reset and on hook, the idle screen (blanked after a while), the
// nightly repack and the daily exit watched, until a caller comes on line, the sysop logs on at
// the console, or a call comes back from a door.
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::core {

inline constexpr std::string_view kWaitingBanner = "ZQ-BBS: Waiting for Call";

// Returns when a call is to be served: a caller on line (rate, rate_index and carrier set), a
// local logon (local_session set) or a call resumed after a door (resumed_call set), the
// opening texts shown and the graphics question answered.
void wait_for_call(Node& node);

// The idle message of a blanked screen, centred on an 80-column row.
std::string idle_message(std::string_view board_name);

// The repack at auto_repack_time (hhmm, set and before noon) is due at this local hour and
// minute; it runs once per run of the program.
bool repack_due(std::int32_t repack_time, int hour, int minute);

}  // namespace zq::core
