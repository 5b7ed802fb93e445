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

// File bytes read in large pieces and handed out a block at a time, so a sender makes one read
// system call per 64 KiB instead of a seek and a read per block.
class FileFeed {
public:
    static constexpr std::size_t kPieceSize = 65536;

    explicit FileFeed(int fd) : fd_(fd), buffer_(kPieceSize) {}
    bool seek(std::uint64_t position);
    // Up to length bytes at the current position (fewer at the end of the file); nullopt on a
    // read error. The bytes stay valid until the next call.
    std::optional<std::span<const std::uint8_t>> next(std::size_t length);
    // The bytes at position: a seek only when they are not the next ones.
    std::optional<std::span<const std::uint8_t>> at(std::uint64_t position, std::size_t length) {
        if (position != position_ && !seek(position)) return std::nullopt;
        return next(length);
    }

private:
    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t position_ = ~std::uint64_t{0};  // the file position of buffer_[start_]; unknown at first
};

}  // namespace zq::transfer
