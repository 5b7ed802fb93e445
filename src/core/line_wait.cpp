/*
 * Blocks on the line, and on the console if asked, without spinning. line_woke remembers that the
 * line ended the last wait; receive_line_byte clears it when a byte really came. If none came, the
 * next wait leaves the line out and lasts 50 ms at most, so a descriptor that stays ready without
 * data cannot cause a busy loop.
 */
#include "core/line_wait.h"

#include <algorithm>

#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/node.h"

namespace zq::core {

namespace {
constexpr std::int64_t kStaleTickMs = 50;
}

void wait_for_input(Node& node, std::int64_t deadline_ms, WatchConsole console) {
    bool stale = node.wait.line_woke;
    node.wait.line_woke = false;
    pollfd fds[2];
    std::size_t count = 0;
    int line_fd = serial::com_poll_fd(node);
    bool line_watched = line_fd >= 0 && !stale;
    if (line_watched) fds[count++] = pollfd{line_fd, POLLIN, 0};
    if (console == WatchConsole::Yes) {
        if (int key_fd = console::console_input_fd(node); key_fd >= 0) fds[count++] = pollfd{key_fd, POLLIN, 0};
        deadline_ms = console::console_next_deadline_ms(node, deadline_ms);
    }
    if (stale) deadline_ms = std::min(deadline_ms, node.clock.monotonic_ms() + kStaleTickMs);
    int ready = node.clock.wait(std::span<pollfd>(fds, count), deadline_ms);
    // fds[0] is the line only when it was watched; otherwise it may be the console.
    if (ready > 0 && line_watched && fds[0].revents != 0) node.wait.line_woke = true;
}

bool receive_line_byte(Node& node, std::uint8_t& byte) {
    if (!serial::com_receive_byte(node, byte)) return false;
    node.wait.line_woke = false;
    return true;
}

}  // namespace zq::core
