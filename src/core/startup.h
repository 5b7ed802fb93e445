#pragma once
// Start-up: the command line, the configuration, the resident driver, the drives and the port.
#include <string>
#include <vector>

#include "node/run_state.h"

namespace zq {
struct Node;
}

namespace zq::core {

// What the command line says. args[0] is the program name.
struct CommandLine {
    std::string config_file_name = "ZQ-BBS.CFG";
    int debug_mode = 0;
    bool show_echo_lines = false;
    std::uint16_t command_line_rate = 0;
    bool local_mode = false;
};
CommandLine parse_command_line(const std::vector<std::string>& args);

// Runs start-up up to the session loop; fatal problems end through exit_program.
void start_node(Node& node, const std::vector<std::string>& args);

}  // namespace zq::core
