#pragma once
// The caller log "%sCOMLOG%d.BBS": a short journal per node of what each caller did. Each caller's
// entries follow one header line:
//   "Wed Dec 23 13:51:59 Caller: JOHN DOE Level: 5\r\n"
//   "13:52:10 S DNLD\r\n"
#include <cstdint>
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::io {

inline constexpr std::int64_t kCallerLogLimit = 50000;   // bytes before the log is trimmed
inline constexpr std::int64_t kCallerLogCut = 30000;     // bytes dropped from its front

// The codes of the entries the program writes itself (a caller's entries carry the command's letter).
inline constexpr char kLogRestart = 'M';          // "Program Restarted", at every start of the session loop
inline constexpr char kLogUserFileError = 'G';    // the caller's record could not be written, and why

// 0 when written, 1 when not (logging off, or the file could not be opened).
int comlog_write(Node& node, char code, std::string_view text);
// The host path of this node's caller log.
std::string caller_log_path(Node& node);

}  // namespace zq::io
