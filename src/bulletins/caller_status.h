#pragma once
// The caller status screen (main-menu "#"): the call, the caller's figures and the other lines.
namespace zq {
struct Node;
}

namespace zq::bulletins {

void caller_status(Node& node);

// The sysop's console switch is on, or the time of day lies in the configured available hours.
bool sysop_is_available(Node& node);

}  // namespace zq::bulletins
