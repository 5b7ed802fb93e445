#pragma once
// zqcommd, the resident line daemon: it holds the lines of up to 8 ports, so that a call stays
// up while no node runs (a node that ended for an exit-mode door, a node restarting). Nodes
// whose configuration says "Internal Comm" = N reach their line through it
// (serial/zqcomm_line.h); the wire between them is serial/zqcomm_wire.h.
//
// Each port's line is made as a node would make it from ZQBBS_COM<n> (a telnet or raw listener
// with its built-in modem, a tty, a descriptor, none). While a node has the port, the caller's
// bytes go to it and its bytes to the caller; while none has it, the call is relayed to the
// port's terminal, a pseudo-terminal in raw mode reached through the link <socket>.COM<n>, so a
// door program run by the sysop's loop talks to the caller on it. A node taking the port again
// finds the call as it was (carrier, modem state); bytes the caller typed meanwhile that no door
// read are dropped.
//
// One poll() over everything; a line is read only while its reader has room, a node only while
// the line has room. Idle, nothing runs.
#include <array>
#include <memory>
#include <string>

#include "platform/result.h"

namespace zq::platform {
class Clock;
}

namespace zq::zqcommd {

struct DaemonOptions {
    std::string socket_path;
    int ports = 8;                        // 4 or 8, as the presence answer tells
    std::array<std::string, 9> lines;     // index 1..ports: the line settings
};

class LineDaemon {
public:
    static Result<std::unique_ptr<LineDaemon>, std::string> start(const DaemonOptions& options,
                                                                  const platform::Clock& clock);
    virtual ~LineDaemon() = default;
    // Serves until SIGTERM, SIGINT or SIGHUP; returns the exit status.
    virtual int run() = 0;
};

// The link through which a door program reaches port n's terminal.
std::string terminal_link(const std::string& socket_path, int port);

}  // namespace zq::zqcommd
