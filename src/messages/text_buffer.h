#pragma once
// The message text buffer: the text of the message last read, or the 82-byte line slots being
// edited. One more zero byte than its nominal size is always kept after it, so the text can be
// handed on as a zero-terminated string even when it fills the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zq::messages {

// The smallest buffer a node has, whatever the configured line count.
inline constexpr std::size_t kMinimumTextBuffer = 8500;

class TextBuffer {
public:
    explicit TextBuffer(std::size_t size = kMinimumTextBuffer) : bytes_(size + 1, 0), size_(size) {}

    std::size_t size() const { return size_; }
    // The nominal bytes; the terminator after them is out of reach.
    std::span<std::uint8_t> bytes() {
        dirty_ = size_;
        return std::span(bytes_).first(size_);
    }
    std::span<const std::uint8_t> bytes() const { return std::span(bytes_).first(size_); }
    // Zero-terminated within size() + 1 bytes.
    const char* c_str() const { return reinterpret_cast<const char*>(bytes_.data()); }

    // The text loaded by the last read.
    std::size_t length() const { return length_; }
    std::span<const std::uint8_t> text() const { return std::span(bytes_).first(length_); }
    std::string_view text_view() const { return {c_str(), length_}; }

    // Zeroes the buffer. Only bytes that may have been written are touched, so a walk that clears
    // the buffer at every step costs what it reads, not the size of the buffer.
    void clear() {
        std::fill_n(bytes_.begin(), dirty_, std::uint8_t{0});
        dirty_ = 0;
        length_ = 0;
    }
    // Space for a text of up to size() bytes about to be read in; its length is set afterwards.
    std::span<std::uint8_t> fill_area(std::size_t length) {
        length = std::min(length, size_);
        dirty_ = std::max(dirty_, length);
        return std::span(bytes_).first(length);
    }
    // Marks the first length bytes as the loaded text (cut to the size).
    void set_length(std::size_t length) { length_ = std::min(length, size_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t size_;
    std::size_t length_ = 0;
    std::size_t dirty_ = 0;   // bytes past this are known to be zero
};

}  // namespace zq::messages
