#pragma once
// The console's part of every wait loop.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zq {
struct Node;
}

namespace zq::console {

// Reads what the sysop typed (without blocking) into ConsoleState::local_keys, keeps the local
// screen drawn and the screen file current, and acts on sysop keys; true when a key is waiting.
bool console_poll(Node& node);
// Takes the next waiting local key, if any.
std::optional<std::uint16_t> console_take_key(Node& node);
// The descriptor a wait loop polls for console keys, or -1 when headless.
int console_input_fd(Node& node);
// The earlier of deadline_ms and the moment a held ESC key must be resolved.
std::int64_t console_next_deadline_ms(Node& node, std::int64_t deadline_ms);

// Keys beyond this many are dropped, as a full keyboard buffer drops them.
inline constexpr std::size_t kMaxLocalKeys = 64;

}  // namespace zq::console
