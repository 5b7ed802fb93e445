#pragma once
// The party-line conversation between the nodes of one machine: every node whose activity code
// says "in a chat" takes part; each shows the others' typing, each speaker in a colour of its
// own, until its caller types "//QUIT" and one more key, or leaves.
namespace zq {
struct Node;
}

namespace zq::chat {

// How long a fast typist waits for a slow reader before the oldest unread character goes.
inline constexpr int kRingPatienceMs = 2000;
// How often an idle conversation looks at the communications area.
inline constexpr int kChatTickMs = 50;

void chat_conversation(Node& node, int partner_slot);

}  // namespace zq::chat
