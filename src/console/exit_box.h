#pragma once
// The sysop's immediate exit (ALT-X), behind a confirmation box.
namespace zq {
struct Node;
}

namespace zq::console {

inline constexpr int kExitBoxTop = 5;
inline constexpr int kExitBoxLeft = 17;
inline constexpr int kExitBoxBottom = 10;
inline constexpr int kExitBoxRight = 65;
inline constexpr int kExitAnswerRow = 9;
inline constexpr int kExitAnswerColumn = 52;

// Asks "Are You Sure (y/N)?" in a box over the screen. "Y" saves the caller's record and ends
// the program with "ALT-X Shutdown Request"; any other key puts the screen back as it was.
void confirm_exit(Node& node);
// The box itself, in the status colour, with the cursor where the answer is echoed.
void draw_exit_box(Node& node);

}  // namespace zq::console
