#pragma once
// The CHAT%d files: one per port in the start directory ("CHAT0" for port 1), holding the name
// of the caller on that node as a 30-byte zero-padded field. A missing file means nobody is
// on that node.
#include <filesystem>
#include <optional>
#include <string>

namespace zq {
struct Node;
}

namespace zq::chat {

inline constexpr std::size_t kChatFileBytes = 30;
inline constexpr std::size_t kChatNameBytes = 29;   // readers take this much of the field

std::filesystem::path chat_file_path(const Node& node, int port);
// The caller on the node of port (1-8): the file's name, or nothing when the file is missing or
// the node that wrote it is no longer running (a node killed outright leaves its file behind).
std::optional<std::string> caller_on_port(const Node& node, int port);

}  // namespace zq::chat
