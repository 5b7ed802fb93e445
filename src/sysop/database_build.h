#pragma once
// Rebuilding the file databases with the fileindx program (B) and the sysop's own command (E),
// and what each does to the directory mismatch.
//
// fileindx gets an argument vector: the program and the configuration file's name. The device
// the sysop may name for its output is a plain device word, never part of a command line: COM
// (with or without its number and ":") is this node's line, NUL discards the output, and any
// other word leaves the output where it is.
#include <string_view>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::sysop {

enum class DeviceOutput {
    Console,      // no redirection
    CallerLine,   // the program talks to the caller over this node's line
    Discarded,    // the output goes nowhere
};
DeviceOutput device_output(std::string_view typed);

void build_file_database(Node& node, io::CallerDialogue& dialogue);
void execute_command(Node& node, io::CallerDialogue& dialogue);

}  // namespace zq::sysop
