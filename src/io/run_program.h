#pragma once
// Leaving the board for a while to run another program: doors, external protocols, the sysop's
// shell, the message repacker. The console terminal goes back to its ordinary mode for the child
// and is taken again (and repainted) afterwards.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
struct Node;
}

namespace zq::io {

// Where the child's standard input, output and error go: the node's own, or nowhere.
enum class ChildOutput { Console, Discarded };

// Runs arguments[0] (looked up on PATH when it has no "/") with the given arguments, never
// through a shell. The program's exit status, 128 + the signal that ended it, or -1 when it
// could not be run at all.
int run_program(Node& node, const std::vector<std::string>& arguments, ChildOutput output = ChildOutput::Console);

// Runs a command line the sysop typed or configured, through /bin/sh -c; as run_program.
int run_command_line(Node& node, std::string_view command_line);

// The host path of a program the sysop configured: a DOS path through the drive folders (with
// ".COM", ".EXE" or ".BAT" added when the name has none, as DOS looks), a host path as written,
// a bare name on PATH. nullopt when nothing runnable is there.
std::optional<std::string> resolve_program(Node& node, std::string_view name);
// A bare name looked up in the folders of PATH; nullopt when none holds a runnable file.
std::optional<std::string> find_on_path(std::string_view name);

}  // namespace zq::io
