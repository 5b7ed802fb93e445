/*
 * Finds the caller on a node by reading its CHAT file, once the port is known to be in range and,
 * where there is a communications area, its node alive.
 */
#include "node/chat_file.h"

#include <array>
#include <fstream>

#include "node/node.h"

namespace zq::chat {

std::filesystem::path chat_file_path(const Node& node, int port) {
    return node.host.start_directory / ("CHAT" + std::to_string(port - 1));
}

std::optional<std::string> caller_on_port(const Node& node, int port) {
    if (port < 1 || port > CommunicationsArea::kSlots) return std::nullopt;
    if (node.comm_area && !node.comm_area->slot_alive(port)) return std::nullopt;
    std::ifstream in(chat_file_path(node, port), std::ios::binary);
    if (!in) return std::nullopt;
    std::array<char, kChatNameBytes> bytes{};
    in.read(bytes.data(), bytes.size());
    // gcount leaves out bytes a short file did not supply; without a zero the name is all that was
    // read.
    std::string name(bytes.data(), static_cast<std::size_t>(in.gcount()));
    return name.substr(0, name.find('\0'));
}

}  // namespace zq::chat
