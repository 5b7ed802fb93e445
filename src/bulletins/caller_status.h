#pragma once
// The caller status screen (main-menu "#"): the call, the caller's figures and the other lines.
namespace zq {
struct Node;
}
namespace zq::core {
struct BbsConfig;
}

namespace zq::bulletins {

void caller_status(Node& node);

// The sysop's console switch is on, or the time of day lies in the configured available hours.
bool sysop_is_available(Node& node);
// True when hhmm lies in the sysop's configured hours, the stop minute included (a window may run
// past midnight; start equal to stop is no window). The one rule of the status area and callers.
bool sysop_available_by_time(const core::BbsConfig& config, int hhmm);

}  // namespace zq::bulletins
