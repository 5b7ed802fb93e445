#pragma once
// The waiting screen, rows 0-18 of the local screen between calls: the board and the sysop, a
// help table of the sysop keys, the version, and a page of the recent callers; and the clearing
// of the local screen around it.
namespace zq {
struct Node;
}

namespace zq::console {

inline constexpr int kRecentCallerPages = 5;
inline constexpr int kRecentCallersPerPage = 18;

void waiting_screen_show(Node& node);


// Moves the recent callers shown by `step` pages (kept within the five pages), reading them
// from the statistics file. A file that cannot be read shows "Statistics file not found" and
// leaves the page as it was.
void page_recent_callers(Node& node, int step);

}  // namespace zq::console
