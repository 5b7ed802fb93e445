#pragma once
// Running the message repacker at its time of day: "ZQREPACK %s -%c -P%ld".
#include <optional>
#include <string>
#include <vector>

namespace zq {
struct Node;
}

namespace zq::core {

// The repacker's arguments after the program name: the configuration file, "-D" or "-A", and
// "-P<level>" when the purge level is above 0.
std::vector<std::string> repack_arguments(const std::string& config_file_name, char option, long purge_level);

// Finds the repacker: "zqrepack" or "ZQREPACK" in the start directory, then on PATH.
std::optional<std::string> find_repacker(const std::string& start_directory);

void run_repack(Node& node);

}  // namespace zq::core
