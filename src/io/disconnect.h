#pragma once
// Ending the connection to the caller.
namespace zq {
struct Node;
}

namespace zq::io {

// Sends what is still queued for the caller, drops DTR so the modem hangs up, and ends the
// call state's connection (carrier and local session).
void disconnect_caller(Node& node);

}  // namespace zq::io
