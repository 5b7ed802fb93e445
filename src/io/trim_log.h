#pragma once
// Keeps a text log short: drops its first `cut` bytes (to the end of the line they end in).
#include <cstdint>
#include <string>

namespace zq {
struct Node;
}

namespace zq::io {

// The rest is written to "%sJUNK%d" beside the board's files, synced, and renamed over the log, so
// a crash leaves either the old log or the trimmed one, never neither. True when trimmed.
bool trim_log(Node& node, const std::string& log_host_path, std::int64_t cut);

}  // namespace zq::io
