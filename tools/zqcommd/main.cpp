// zqcommd: the resident line daemon. Holds the lines of COM1 to COM8 (or COM1 to COM4) so that a
// call survives the node's end, and serves them to nodes configured with "Internal Comm" = N.
//   zqcommd [--ports 4|8] [SOCKET]
// SOCKET defaults to $ZQBBS_ZQCOMM, the setting the nodes read to find the daemon. Each port's
// line is ZQBBS_COM<n>, as for a node (default telnet:127.0.0.1:(2321 + n)). Port n's terminal,
// for door programs while no node has the port, is the link SOCKET.COM<n>.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/host_settings.h"
#include "zqcommd/line_daemon.h"

int main(int argc, char** argv) {
    zq::zqcommd::DaemonOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--ports" && i + 1 < argc) {
            std::string_view count = argv[++i];
            options.ports = count == "4" ? 4 : count == "8" ? 8 : 0;
        } else if (!arg.empty() && arg[0] != '-' && options.socket_path.empty()) {
            options.socket_path = std::string(arg);
        } else {
            options.ports = 0;
        }
    }
    if (options.socket_path.empty()) {
        const char* setting = std::getenv("ZQBBS_ZQCOMM");
        if (setting != nullptr) options.socket_path = setting;
    }
    if (options.ports == 0 || options.socket_path.empty()) {
        std::fputs("usage: zqcommd [--ports 4|8] [SOCKET]   (SOCKET defaults to $ZQBBS_ZQCOMM)\n", stderr);
        return 2;
    }
    std::error_code error;
    const auto host = zq::platform::HostSettings::from_environment(std::filesystem::current_path(error));
    for (int n = 1; n <= options.ports; ++n) options.lines[static_cast<std::size_t>(n)] = host.com[static_cast<std::size_t>(n)];
    zq::platform::SystemClock clock;
    auto daemon = zq::zqcommd::LineDaemon::start(options, clock);
    if (!daemon) {
        std::fprintf(stderr, "zqcommd: %s\n", daemon.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "zqcommd: serving %d ports on %s\n", options.ports, options.socket_path.c_str());
    return (*daemon)->run();
}
