#pragma once
// Small caller commands and the per-call settings: the version screen (V), help screens (H),
// the graphics toggle (M), the screen length, the reset at the start of every call, and the
// line rate by rate index.
#include <cstdint>

namespace zq {
struct Node;
}

namespace zq::bulletins {

enum class WaitForEnter { No, Yes };

void show_version(Node& node, WaitForEnter wait);
void help_screens(Node& node);
void toggle_graphics(Node& node);
void ask_screen_length(Node& node);
void reset_call_state(Node& node);
// Rate indexes 0-6: 300, 1200, 2400, 4800, 9600, 19200, 38400 bit/s; no parity, 8 data bits,
// 1 stop bit. An index outside them is refused (false).
bool set_port_rate(Node& node, int rate_index);
// The rate of a rate index, 0 for none.
std::uint32_t rate_of_index(int rate_index);

}  // namespace zq::bulletins
