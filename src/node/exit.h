#pragma once
// Every way out of the program: the common exit routine and its shortcuts. exit_program never
// returns: it runs its steps and throws ProgramExit, which main turns into the process exit code.
#include <string>
#include <string_view>

#include "node/exit_code.h"

namespace zq {
struct Node;
}

namespace zq::core {

struct ProgramExit {
    ExitCode code;
};

// Ends with the code set in RunState::exit_code.
[[noreturn]] void exit_program(Node& node, std::string_view text);
[[noreturn]] void exit_normal(Node& node);
[[noreturn]] void exit_abnormal(Node& node, ExitCode code);
[[noreturn]] void exit_auto(Node& node);
// The sysop's ALT-X shutdown (and SIGTERM): "ALT-X Shutdown Request", code 99.
[[noreturn]] void exit_shutdown(Node& node);
// A door in exit mode: "Door Exit: Errorlevel %d" and the end with that code (101-255). The line
// is closed without a hang-up, so a line driver that outlives the node keeps the caller for the
// door and the node's next run; the drop files stay for that run.
[[noreturn]] void exit_for_door(Node& node, int errorlevel);
// A fatal error: the screen is cleared, the message printed, then exit_abnormal(code).
[[noreturn]] void exit_fatal(Node& node, std::string_view message, ExitCode code);

}  // namespace zq::core
