#pragma once
// Waiting for the modem or the caller without using the processor: a blocking wait on the line's
// descriptor (and the console's, when asked) up to a deadline.
#include <cstdint>

namespace zq {
struct Node;
}

namespace zq::core {

enum class WatchConsole { No, Yes };

// Blocks until line input (or a console key) may be waiting or deadline_ms passes.
void wait_for_input(Node& node, std::int64_t deadline_ms, WatchConsole console);

// One byte from the line, if one is waiting.
bool receive_line_byte(Node& node, std::uint8_t& byte);

}  // namespace zq::core
