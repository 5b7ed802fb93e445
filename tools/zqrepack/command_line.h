#pragma once
// The repack program's command line: "CONFIG -D|-A [-Pn] [-Wn]", options in any order and case.
#include <cstdint>

#include "platform/result.h"
#include <string>
#include <string_view>
#include <vector>

namespace zq::repack {

enum class Mode {
    RemoveDeleted,   // -D
    PurgeToLevel,    // -A: remove deleted messages, then keep the newest purge_level per section
};

struct CommandLine {
    std::string config_file;
    Mode mode = Mode::RemoveDeleted;
    std::int32_t purge_level = 0;     // -P; 0 = no limit
    std::int64_t wait_seconds = 30;   // -W
};

extern const std::string_view kUsageText;

// The command line in the arguments (argv[1] onwards), or what is wrong with them, naming the
// argument at fault ("Unknown option -N").
Result<CommandLine, std::string> parse_command_line(const std::vector<std::string_view>& arguments);

}  // namespace zq::repack
