#pragma once
// The sysop breaking into the call to chat (ALT-C): the caller area split in two halves, one
// for each side, until either types "//QUIT" or the caller leaves.
namespace zq {
struct Node;
}

namespace zq::console {

inline constexpr int kChatDividerRow = 9;
inline constexpr int kChatLineLength = 78;

void sysop_chat(Node& node);

}  // namespace zq::console
