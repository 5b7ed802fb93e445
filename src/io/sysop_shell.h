#pragma once
// The sysop's shell from the console (the ALT-F1 and ALT-F2 keys): behind the shell password,
// with the caller told to wait and the modem kept from answering while no caller is on line.
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::io {

struct TerminalModeStatus;

// Runs `program` (a command line of the sysop's own, through the shell) after the password; its
// first word is found as a program (DOS names through the drive folders, bare names on PATH), and
// "Can't Run %s!" is shown when it cannot be run. Without a caller the modem is taken off hook
// meanwhile; putting it back on hook and initialising it afterwards is the caller's (the modem
// reset). From terminal mode (terminal_mode set) the remote side is told nothing and the
// terminal status line is drawn again afterwards.
void sysop_shell(Node& node, std::string_view program, const TerminalModeStatus* terminal_mode = nullptr);

}  // namespace zq::io
