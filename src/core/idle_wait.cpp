#include "core/idle_wait.h"

#include <vector>

#include "node/console_poll.h"
#include "node/exit.h"
#include "node/node.h"

namespace zq::core {

[[noreturn]] void wait_for_shutdown(Node& node) {
    for (;;) {
        // console_poll ends the program itself when a shutdown was signalled.
        console::console_poll(node);
        while (console::console_take_key(node)) {
        }
        std::vector<pollfd> fds;
        if (int fd = console::console_input_fd(node); fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
        node.clock.wait(fds, console::console_next_deadline_ms(node, node.clock.monotonic_ms() + 3'600'000));
    }
}

}  // namespace zq::core
