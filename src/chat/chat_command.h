#pragma once
// The main menu's "@": who is on line and the chat with them.
namespace zq {
struct Node;
}

namespace zq::chat {

void chat_command(Node& node);

}  // namespace zq::chat
