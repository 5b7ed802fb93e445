#pragma once
// Opening a door: the checks (level, password), the drop files, and the door program run in
// one of two ways. In child mode it runs on a pty relayed to the caller's line (the same runner
// as the external protocols: argument vector, carrier watchdog that hangs up the pty and kills
// the program's process group); a local caller's door runs on the sysop's terminal. In exit
// mode the node saves the caller's record and ends with the door's errorlevel, and the sysop's
// restart loop runs the door and starts the node again, which resumes the call from DOOR%02d.SYS.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
struct Node;
}
namespace zq::io {
class CallerDialogue;
}

namespace zq::doors {

inline constexpr int kNoSuchDoor = -1;
inline constexpr int kDoorsNotYet = 1;    // a level-1 caller may not open doors

// The errorlevel of door index (0-39) on serial port (1-8): 101 + 40 * g + index, g being
// port - 1 on ports 1-4 and port - 5 on ports 5-8. Ports 4 and 8 reach 256-260, which no exit
// status can carry.
int door_errorlevel(int port, int index);
inline constexpr int kLargestExitStatus = 255;

// The door's index for a key typed in upper case: the first entry with that key.
std::optional<int> find_door(Node& node, std::string_view key);

// What a door is started with, each value one argument: the program, the caller's level, the
// rate (300 to 9600), the port, the seconds left, "Y"/"N" for ANSI, "L"/"R" for a local or remote
// caller, the node number and the caller's name (blanks and all).
std::vector<std::string> door_arguments(Node& node, const std::string& program, std::int64_t seconds_left);

// -1 when no door has the key, 0 without carrier or for "+" in a resumed call, 1 when the
// caller may not open doors yet, otherwise the door's exit status (0 when it was refused or
// could not be run). In exit mode it does not return.
int run_door(Node& node, io::CallerDialogue& dialogue, std::string_view key);

}  // namespace zq::doors
