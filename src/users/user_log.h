#pragma once
// The user log "ZQ-BBS.LOG" beside the board's files: one 120-byte record per call, appended at
// logoff, read by the statistics and the sysop. It is kept below 192 000 bytes by dropping its
// oldest records.
#include <cstdint>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::users {

inline constexpr std::string_view kUserLogName = "ZQ-BBS.LOG";
inline constexpr std::int64_t kUserLogLimit = 192'000;   // bytes at which the log is trimmed
inline constexpr std::int64_t kUserLogCut = 54'464;      // at least this much goes, in whole records

// Adds the call's record: the caller's name, the call's start, the time online from the start
// to now, the connect rate and the caller's city. Nothing is written while no caller is known.
// The record goes at the end the exclusive lock shows (a partial record left by a crash is
// overwritten); the trim happens under the same lock.
void append_user_log(Node& node);

}  // namespace zq::users
