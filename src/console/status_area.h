#pragma once
// The status area, rows 19-24 of the local screen: who is on line, the console switches, the
// call's times and the system's free memory and disk; and the daily timed exit it checks.
#include <cstdint>
#include <string_view>

namespace zq {
struct Node;
}
namespace zq::core {
struct BbsConfig;
}

namespace zq::console {

inline constexpr int kStatusTop = 19;

// A configured local colour code (the attribute in the high byte, bit 11 its bright variant)
// as a cell attribute: labels use the plain variant, values the bright one.
enum class Shade { Label, Value };
std::uint8_t local_attribute(const Node& node, std::uint16_t code, Shade shade);

// The connect-rate text of a rate index 0-6 ("  300" ... "38400"), five blanks for others.
std::string_view rate_text(int rate_index);

// Runs the timed-exit check, then draws the status area.
void status_area_show(Node& node);
// Draws the status area only; the cursor and the caller's text stay where they were.
void status_area_draw(Node& node);
// The daily timed exit: armed once the hour is seen below the configured one; when it comes
// the caller is warned, and three minutes later the record is saved, the line dropped and the
// program ended with the auto-exit code.
void check_timed_exit(Node& node);

}  // namespace zq::console
