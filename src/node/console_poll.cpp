#include "node/console_poll.h"

#include <poll.h>

#include "node/console_device.h"
#include "node/exit.h"
#include "node/key_macros.h"
#include "node/node.h"
#include "platform/signals.h"

namespace zq::console {

namespace {
constexpr std::uint16_t kEnter = 13;

bool is_extended(std::uint16_t key) { return (key & 0xFF) == 0; }
std::uint8_t scan_of(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }

// Hot keys act at once only during a call, outside a transfer (whose engine owns the wait) and
// outside a sysop key's own dialogue (which reads its answer from the same keys).
bool hot_keys_act(const Node& node) {
    const ConsoleState& console = node.console;
    return !node_waiting(node) && !console.transfer_running && !console.in_sysop_key;
}

// The sysop's SIGTERM is the ALT-X shutdown, taken at the next wait of whatever is running.
void shut_down_on_signal(Node& node) {
    if (!platform::shutdown_signalled() || node.console.shutting_down) return;
    node.console.shutting_down = true;
    // The waits inside the record's update come back here; the flag above lets them pass.
    if (node.call.connected()) node.hooks.save_caller(node, true);
    core::exit_shutdown(node);
}

void read_keyboard(Node& node) {
    auto& keyboard = node.console_device.keyboard;
    if (!keyboard) return;
    keyboard->pump(node.clock.monotonic_ms());
    while (auto key = keyboard->next_key()) {
        if (node.console.local_keys.size() < kMaxLocalKeys) node.console.local_keys.push_back(*key);
    }
}

void keep_status_current(Node& node) {
    ConsoleState& console = node.console;
    if (!console.status_shown || console.terminal_mode || !node.call.connected()) return;
    std::int64_t now = node.clock.monotonic_ms();
    if (!console.redraw_status && now - console.status_drawn_ms < kStatusRefreshMs) return;
    console.redraw_status = false;
    node.hooks.draw_status(node);
}

std::optional<std::uint16_t> pop_local_key(ConsoleState& console) {
    if (console.local_keys.empty()) return std::nullopt;
    std::uint16_t key = console.local_keys.front();
    console.local_keys.pop_front();
    return key;
}
}  // namespace

bool node_waiting(const Node& node) { return node.console.node_idle || !node.call.connected(); }

bool console_poll(Node& node) {
    shut_down_on_signal(node);
    read_keyboard(node);
    ConsoleState& console = node.console;
    // With the keyboard not the caller's, only the hot keys count (Home may give it back).
    while (hot_keys_act(node) && !console.keyboard_on) {
        auto key = pop_local_key(console);
        if (!key) break;
        if (is_extended(*key) && scan_of(*key) != 0) node.hooks.sysop_key(node, scan_of(*key));
    }
    keep_status_current(node);
    console_refresh(node);
    return console_key_waiting(node);
}

std::optional<std::uint16_t> console_take_key(Node& node) {
    ConsoleState& console = node.console;
    for (;;) {
        bool keyboard_typing = console.keyboard_on || !hot_keys_act(node);
        if (keyboard_typing && macro_pending(console)) {
            auto key = next_macro_key(console);
            node.term.key_text_feeding = macro_pending(console);
            if (key) return *key;
        }
        auto key = pop_local_key(console);
        if (!key) return std::nullopt;
        if (!hot_keys_act(node)) return key;
        if (is_extended(*key)) {
            // A full-screen view takes the cursor keys itself and hands the rest on.
            if (console.extended_keys_wanted && console.keyboard_on && scan_of(*key) != 0) return key;
            if (scan_of(*key) != 0) node.hooks.sysop_key(node, scan_of(*key));
            continue;
        }
        if (console.keyboard_on) return key;
    }
}

bool console_key_waiting(Node& node) {
    const ConsoleState& console = node.console;
    if (!console.local_keys.empty()) return true;
    return macro_pending(console) && (console.keyboard_on || !hot_keys_act(node));
}

std::uint16_t console_get_key(Node& node) {
    for (;;) {
        console_poll(node);
        if (auto key = console_take_key(node)) return *key;
        int fd = console_input_fd(node);
        if (fd < 0) return kEnter;
        pollfd watch{fd, POLLIN, 0};
        node.clock.wait(std::span(&watch, 1), console_next_deadline_ms(node, node.clock.monotonic_ms() + 60'000));
    }
}

int console_input_fd(Node& node) {
    auto& keyboard = node.console_device.keyboard;
    return keyboard ? keyboard->fd() : -1;
}

std::int64_t console_next_deadline_ms(Node& node, std::int64_t deadline_ms) {
    auto& keyboard = node.console_device.keyboard;
    if (keyboard) {
        if (auto escape = keyboard->escape_deadline_ms(); escape && *escape < deadline_ms) return *escape;
    }
    return deadline_ms;
}

}  // namespace zq::console
