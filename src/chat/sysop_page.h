#pragma once
// The caller paging the sysop (main menu C): tones at the console for half a minute; Enter at
// the console answers and both chat line by line in the split screen; otherwise a siren, "Sysop
// is Not Available" and the offer of a comment.
namespace zq {
struct Node;
}

namespace zq::chat {

inline constexpr int kPageRounds = 14;

void page_sysop(Node& node);
// "Sysop is Not Available" and, when comments are allowed, the offer to leave one.
void sysop_not_available(Node& node);

}  // namespace zq::chat
