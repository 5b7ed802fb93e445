#pragma once
// Access levels and who the sysop is. A caller's level runs from 1 to 10; the sysop's name is
// the configured one, however the caller's level was set.
#include <string>
#include <string_view>

namespace zq {

struct Node;
namespace core {
struct BbsConfig;
}

inline constexpr int kNewCallerLevel = 1;        // a caller not yet validated
inline constexpr int kAssistantSysopLevel = 9;   // every command, the hidden sections
inline constexpr int kSysopLevel = 10;           // the top level: private files, conference sections
inline constexpr int kLockedOutLevel = 11;       // a record whose caller is turned away at log-on

// The configured sysop name as callers give it: upper case, no trailing blanks ("" for none).
std::string sysop_name(const core::BbsConfig& config);
// True when name (trailing blanks aside) is the configured sysop's; never when none is configured.
bool is_sysop_name(const core::BbsConfig& config, std::string_view name);
// True when the caller on line logged on with the sysop's name.
bool caller_is_sysop(const Node& node);

}  // namespace zq
