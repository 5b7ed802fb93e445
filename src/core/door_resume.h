#pragma once
// Taking a call back after a door that ended the program: the restarted node reads the caller's
// line, rate, name and graphics choice from the drop file "DOOR%02d.SYS" the door left behind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doors/drop_files.h"

namespace zq {
struct Node;
}

namespace zq::core {

inline constexpr std::size_t kMaxResumedName = 28;

struct DoorResume {
    bool local_call = false;        // line 1 "COM0:"
    std::uint32_t rate = 0;         // line 2
    int rate_index = 0;
    std::string caller_name;        // line 10
    char graphics = 0;              // line 20's first letter: 'G' ANSI, 'C' plain characters
};

// Reads the drop file's text. Nothing when it cannot stand for a call: the rate line must be a
// number and the name a plausible one (letters, blanks and "-", at most 28 characters), so a
// damaged or foreign file never puts a made-up caller on line.
std::optional<DoorResume> parse_door_file(std::string_view text);

// 300, 1200, 2400, 4800, 9600, 19200 give 0 to 5; any other rate 6.
int door_rate_index(std::uint32_t rate);

using doors::delete_drop_files;
using doors::door_file_path;
using doors::door_info_path;

}  // namespace zq::core
