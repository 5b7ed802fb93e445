#pragma once
// The setup program from its command line to its exit code, apart from the terminal: main()
// builds the console and hands it in, tests hand in a scripted one.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_settings.h"
#include "platform/result.h"
#include "setup/setup_console.h"
#include "setup/setup_slots.h"

namespace zq::setup {

enum class SetupOption { Create, Update, List };

struct CommandLine {
    SetupOption option = SetupOption::Update;
    std::string file_name;     // as typed: a DOS path on the drive folders, or a host path
};

// What the program prints when it stops before any screen, and the exit code.
struct SetupStop {
    std::string text;
    int exit_code = 1;
};

std::string usage_text();

// args as main() has them, the program name first. "ND" (a fourth word) is accepted and has
// nothing to change: the screen is always drawn the same way.
Result<CommandLine, SetupStop> parse_command_line(const std::vector<std::string>& args);

struct SetupFiles {
    std::filesystem::path configuration;   // host path
    mode_t mode = 0600;                    // permissions the rewritten file keeps
    bool created = false;                  // CREATE made the (empty) file
};

// The checks made before the screens: CREATE refuses an existing file and makes the new one
// (0600, it holds the shell and door passwords); UPDATE needs the file readable and writable,
// LIST readable.
Result<SetupFiles, SetupStop> open_setup_files(const CommandLine& command, const platform::HostSettings& host);

// The statistics file the board keeps in its operating path (line 52), found through the drive
// settings as the board finds it.
std::filesystem::path stats_file_path(const SetupSlots& slots, const platform::HostSettings& host);

// The wizard or the reading, the screens, the writing and the verification; LIST prints instead.
// Returns the exit code; a stop (the keys ran out) carries its message.
SetupStop run_setup_session(const CommandLine& command, const SetupFiles& files, const platform::HostSettings& host,
                            SetupConsole& console);

}  // namespace zq::setup
