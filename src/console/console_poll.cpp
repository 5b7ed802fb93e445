/*
 * Moves keys from the sysop's keyboard into the queue node.console.local_keys and hands them out
 * in the order typed. A wait loop sleeps on the descriptor and the deadline given here, then
 * polls, then takes keys.
 */
#include "console/console_poll.h"

#include "console/console_device.h"
#include "core/exit.h"
#include "core/node.h"
#include "platform/signals.h"

namespace zq::console {

bool console_poll(Node& node) {
    // The sysop's SIGTERM is the ALT-X shutdown, taken at the next wait of whatever is running.
    if (platform::shutdown_signalled()) core::exit_program(node, "ALT-X Shutdown Request");
    auto& keyboard = node.console_device.keyboard;
    if (keyboard) {
        keyboard->pump(node.clock.monotonic_ms());
        while (auto key = keyboard->next_key()) {
            // The loop empties the keyboard even when the queue is full, so the newest keys are
            // the ones lost.
            if (node.console.local_keys.size() < kMaxLocalKeys) node.console.local_keys.push_back(*key);
        }
    }
    console_refresh(node);
    return !node.console.local_keys.empty();
}

std::optional<std::uint16_t> console_take_key(Node& node) {
    if (node.console.local_keys.empty()) return std::nullopt;
    std::uint16_t key = node.console.local_keys.front();
    node.console.local_keys.pop_front();
    return key;
}

int console_input_fd(Node& node) {
    auto& keyboard = node.console_device.keyboard;
    return keyboard ? keyboard->fd() : -1;
}

std::int64_t console_next_deadline_ms(Node& node, std::int64_t deadline_ms) {
    auto& keyboard = node.console_device.keyboard;
    if (keyboard) {
        // With a deadline of 5000 and an ESC due at 4200 the loop wakes at 4200.
        if (auto escape = keyboard->escape_deadline_ms(); escape && *escape < deadline_ms) return *escape;
    }
    return deadline_ms;
}

}  // namespace zq::console
