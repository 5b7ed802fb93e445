#pragma once
// The answer to a page from another node, asked at the start of a line input.
namespace zq {
struct Node;
}

namespace zq::chat {

// When another running node pages this one and this node is free: asks the caller, and either
// chats or refuses (with the offer to lock further pages out). True when a page was dealt with
// (or another node is in a chat), and the line input that asked then ends without an answer.
bool poll_chat_request(Node& node);

}  // namespace zq::chat
