#pragma once
// Whole-block file reads and writes for the protocols, with the outcome a transfer needs to know.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zq::transfer {

// True only when every byte was stored: a full disk or any short write fails the transfer.
bool write_all(int fd, std::span<const std::uint8_t> bytes);
// Fills out as far as the file goes; the byte count, or nullopt on a read error.
std::optional<std::size_t> read_full(int fd, std::span<std::uint8_t> out);

// Gathers received blocks into large writes. Once a write has failed every later call fails too,
// so the transfer learns of a full disk at its next block or at the final flush.
class FileWriter {
public:
    static constexpr std::size_t kBufferSize = 65536;

    explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
    bool append(std::span<const std::uint8_t> bytes);
    bool flush();

private:
    int fd_;
    bool failed_ = false;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace zq::transfer
