#pragma once
// Every way out of the program: the common exit routine and its shortcuts. exit_program never
// returns: it runs its steps and throws ProgramExit, which main turns into the process exit code.
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::core {

struct ProgramExit {
    int code;
};

[[noreturn]] void exit_program(Node& node, std::string_view text);
[[noreturn]] void exit_normal(Node& node);
[[noreturn]] void exit_abnormal(Node& node, int code);
[[noreturn]] void exit_auto(Node& node);
// A fatal error: the screen is cleared, the message printed, then exit_abnormal(code).
[[noreturn]] void exit_fatal(Node& node, std::string_view message, int code);

// The exit code exit_program ends with for a text and the code set by its caller.
int exit_code_for(std::string_view text, int code_set);

}  // namespace zq::core
