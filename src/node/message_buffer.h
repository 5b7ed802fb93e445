#pragma once
// The message text buffer: the text of the message being read (zero-filled after the text) or
// the 82-byte line slots of the message being written. Only the message reader and the editors
// write into it; the text display reads it for "MBUFF.9999", and every other reader uses buffers
// of its own, so showing a help file in the middle of writing a message cannot destroy the message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zq::io {

struct MessageBuffer {
    std::vector<std::uint8_t> bytes;

    // Sizes the buffer (the configuration's message_buffer_size) and zeroes it.
    void allocate(std::size_t size) { bytes.assign(size, 0); }
    void clear() { std::fill(bytes.begin(), bytes.end(), std::uint8_t{0}); }
    bool allocated() const { return !bytes.empty(); }

    // The message text: the buffer less the zero bytes at its end.
    std::span<const std::uint8_t> text() const {
        std::size_t length = bytes.size();
        while (length > 0 && bytes[length - 1] == 0) --length;
        return std::span<const std::uint8_t>(bytes.data(), length);
    }
};

}  // namespace zq::io
