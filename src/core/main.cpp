// zq-bbs: one node of the board.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/node_hooks.h"
#include "core/session_loop.h"
#include "core/startup.h"
#include "node/console_device.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/host_settings.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    zq::platform::install_signal_handlers();
    std::error_code ec;
    // With the error code a failure gives an empty path instead of an exception.
    auto start = std::filesystem::current_path(ec);
    // Declared before the node that receives it, so it is destroyed after the node.
    zq::platform::SystemClock clock;
    zq::Node node(zq::platform::HostSettings::from_environment(start), clock);
    zq::console::install_node_hooks(node);
    try {
        zq::console::console_open(node);
        zq::core::start_node(node, args);
        zq::core::session_loop(node);
    } catch (const zq::core::ProgramExit& exit) {
        return zq::exit_status(exit.code);
    }
    return 0;
}
