#pragma once
// Programs that take over the caller's line for a while: external transfer protocols, doors, the
// sysop's commands run for a caller.
//
// Contract:
// - The program runs with an argument vector, never through a shell: configured command words are
//   split on blanks (split_command_words) and every value that comes from a caller or a peer is
//   one argument of its own, whatever characters it holds.
// - The child gets a new session whose controlling terminal is a pty in raw mode, 80 columns by
//   the caller's screen length; standard input, output and error are that pty.
// - The parent relays the pty and the caller's line both ways through the serial driver (so the
//   telnet or modem layer does its work), mirroring the program's output on the local screen when
//   asked; it blocks in the node's clock, never spins.
// - Carrier loss hangs up the pty (SIGHUP to the child's process group); a program still there
//   5 seconds later is killed with SIGKILL.
// - What the program wrote before it ended still reaches the caller.
// - The run ends with the program: processes it left behind that still hold the pty (in the
//   background, or in a session of their own) are hung up once it has been quiet for a second
//   after the program's end (three at most), never waited for.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
struct Node;
}

namespace zq::io {

struct LineProgram {
    std::vector<std::string> arguments;      // arguments[0] is looked up on PATH when it has no "/"
    std::filesystem::path working_directory; // empty: the node's own
    bool mirror_output = false;              // copy the program's output to the local screen
    std::int64_t hang_up_grace_ms = 5000;
};

struct LineProgramResult {
    bool started = false;    // false: the program could not be run (exit_status is then -1)
    int exit_status = -1;    // the exit code, or 128 + the signal that ended it
    bool carrier_lost = false;
};

LineProgramResult run_on_line(Node& node, const LineProgram& program);

// The words of a configured command line, split on blanks; empty words are dropped.
std::vector<std::string> split_command_words(std::string_view command);

}  // namespace zq::io
