#pragma once
// Chat with the sysop on the local screen: the caller area split in two halves, one per side,
// and the keys that end the chat.
#include <array>
#include <cstdint>

#include "platform/screen_buffer.h"

namespace zq::io {

// Which half of the caller area the local cursor is in.
enum class ChatHalf { Caller, Sysop };

struct ChatScreen {
    bool split = false;                      // the caller area is in two halves
    ChatHalf half = ChatHalf::Caller;        // the half being written
    platform::TextWindow other_half;         // the half that is not active, with its cursor
    std::array<std::uint8_t, 6> recent_keys{};   // the last six keys typed during chat, oldest first
};

}  // namespace zq::io
