#pragma once
// Reads the configuration file into a BbsConfig and draws the load banner. Pure: a fatal problem
// comes back as a ConfigError carrying the console message and the exit code; the caller ends the
// program with them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "node/config.h"
#include "node/exit_code.h"
#include "node/run_state.h"
#include "platform/result.h"
#include "platform/screen_buffer.h"

namespace zq::core {

struct ConfigError {
    std::string message;   // shown on the cleared console as it stands
    ExitCode exit_code;
};

struct LoadOptions {
    std::uint16_t command_line_rate = 0;                  // a front end's connect rate, 0 = none
    Multitasker multitasker_present = Multitasker::None;  // what detection finds when line 5 asks for it
    bool expanded_memory_present = true;                  // emulated in the heap
};

// Files larger than this are read only this far; a real file is under 45 000 bytes.
inline constexpr std::size_t kMaxConfigFileBytes = 4 * 1024 * 1024;

// file_bytes: the whole file. file_name: the name as given, kept in config_file_name and shown in
// the banner. banner may be null (no local screen).
Result<BbsConfig, ConfigError> parse_configuration(std::string_view file_bytes, std::string file_name,
                                                   const LoadOptions& options, platform::ScreenBuffer* banner);

Result<BbsConfig, ConfigError> load_configuration(const std::filesystem::path& host_path,
                                                  std::string file_name_as_given, const LoadOptions& options,
                                                  platform::ScreenBuffer* banner);

// A reload keeps the buffers placed at start-up: their sizes stay, and the lines per message are cut
// to what the kept message buffer holds.
void keep_start_up_buffers(BbsConfig& reloaded, const BbsConfig& running);

}  // namespace zq::core
