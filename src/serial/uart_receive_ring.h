#pragma once
// The receive ring: 1024 bytes of which 1023 hold data, since a full ring and an empty one must
// differ. A byte arriving when it is full is dropped by store(); the line driver fills it only
// as far as readers ask, so there bytes wait in the device (the host's buffers) instead.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zq::serial {

struct ReceiveRing {
    static constexpr std::size_t kSize = 1024;
    std::array<std::uint8_t, kSize> bytes{};
    std::size_t read = 0;
    std::size_t write = 0;

    bool empty() const { return read == write; }
    std::size_t count() const { return (write + kSize - read) % kSize; }
    std::size_t room() const { return kSize - 1 - count(); }
    void clear() { read = write = 0; }
    // Indexes can only leave 0-1023 through corrupted memory; then nothing in the ring is trusted.
    bool corrupted() const { return read >= kSize || write >= kSize; }

    // False when the ring was full and the byte was dropped.
    bool store(std::uint8_t byte) {
        std::size_t next = (write + 1) % kSize;
        if (next == read) return false;
        bytes[write] = byte;
        write = next;
        return true;
    }
    std::optional<std::uint8_t> take() {
        if (empty()) return std::nullopt;
        std::uint8_t byte = bytes[read];
        read = (read + 1) % kSize;
        return byte;
    }
};

}  // namespace zq::serial
