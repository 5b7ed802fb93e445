#pragma once
// Terminal mode: while no caller is on line, the sysop's console talks to the modem. Keys go to
// the line, what the remote system sends is shown through the screen model, numbers are dialled
// from the phone book, and files move with the system's own protocols.
namespace zq {
struct Node;
}

namespace zq::terminal {

enum class TerminalEnd {
    BackToBoard,   // ALT-B: wait for calls again
    EndProgram,    // ALT-X or ALT-F10
};

TerminalEnd terminal_mode(Node& node);

}  // namespace zq::terminal
