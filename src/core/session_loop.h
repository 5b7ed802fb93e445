#pragma once
// The node's life once started: wait for a call, log the caller on, the opening screens, the
// main menu, the logs and the hang-up, then wait again.
namespace zq {
struct Node;
}

namespace zq::core {

[[noreturn]] void session_loop(Node& node);

// One call from the moment it is answered: logon, opening screens, main menu and the records.
void serve_call(Node& node);

}  // namespace zq::core
