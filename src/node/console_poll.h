#pragma once
// The console's part of every wait loop: the sysop's keys, the hot keys among them, the
// function-key macros, and the screen kept drawn.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zq {
struct Node;
}

namespace zq::console {

// Reads what the sysop typed (without blocking) into ConsoleState::local_keys, keeps the local
// screen drawn and the screen file current, and ends the program on SIGTERM (saving the
// caller's record first). With the keyboard off during a call, extended keys go to sysop_key
// here and ordinary keys are dropped. True when a local key (or macro key) is waiting.
bool console_poll(Node& node);
// Takes the next waiting local key, macro keys first. During a call extended keys met on the
// way are handed to sysop_key, so the caller's input only ever sees ordinary keys; while the
// node is idle (or inside a sysop key's own dialogue) every key is returned as it is, extended
// keys as 0 low and the scan code high. While ConsoleState::extended_keys_wanted is set (and the
// keyboard is the caller's), extended keys are returned in that form too.
std::optional<std::uint16_t> console_take_key(Node& node);
// True when console_take_key has something (a typed key or pending macro keys).
bool console_key_waiting(Node& node);
// Waits for the next local key as console_take_key gives it; Enter when the console has no
// keyboard (or its input ended), so a dialogue never waits for ever.
std::uint16_t console_get_key(Node& node);
// The descriptor a wait loop polls for console keys, or -1 when headless.
int console_input_fd(Node& node);
// The earlier of deadline_ms and the moment a held ESC key must be resolved.
std::int64_t console_next_deadline_ms(Node& node, std::int64_t deadline_ms);
// True while no call is being served: the hot keys are then the waiting loop's to read.
bool node_waiting(const Node& node);

// Keys beyond this many are dropped, as a full keyboard buffer drops them.
inline constexpr std::size_t kMaxLocalKeys = 64;
// While a caller is on line the status area's clock and times are redrawn this often.
inline constexpr std::int64_t kStatusRefreshMs = 1000;

}  // namespace zq::console
