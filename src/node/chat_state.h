#pragma once
#include <cstdint>

// This node's part in the chats between nodes, kept between one line input and the next.
namespace zq::chat {

struct ChatState {
    // The chat-request poll is running: the questions it asks read lines themselves and must
    // not start it again. The wait for calls clears it.
    bool poll_running = false;
    // The sequence number of the last LAN chat line this node sent.
    std::uint32_t lan_sequence = 0;
};

}  // namespace zq::chat
