#pragma once
// The sysop's hot-key dialogue that opens the capture log (node/capture_log.h).
namespace zq {
struct Node;
}

namespace zq::io {

// Asks on the local screen for a file name and starts the capture. Only while a caller is
// connected or in terminal mode (terminal_mode).
void open_capture_log(Node& node, bool terminal_mode = false);

}  // namespace zq::io
