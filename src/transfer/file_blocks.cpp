/*
 * Moves whole blocks between memory and a file descriptor. The two loops go on after short counts
 * and EINTR, and both classes are built on them. A writer must end with flush(), since append()
 * may leave bytes in memory. A feed refills its buffer by reading on from the file offset, so
 * nothing else may move that offset meanwhile.
 */
#include "transfer/file_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zq::transfer {

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::size_t> read_full(int fd, std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool FileWriter::append(std::span<const std::uint8_t> bytes) {
    if (failed_) return false;
    // Older bytes go out first, so a large block written directly below keeps its place: 65000
    // buffered and 1024 new make 66024, over 65536, and force a flush.
    if (buffer_.size() + bytes.size() > kBufferSize && !flush()) return false;
    if (bytes.size() >= kBufferSize) {
        failed_ = !write_all(fd_, bytes);
        return !failed_;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

bool FileWriter::flush() {
    if (!failed_ && !buffer_.empty()) failed_ = !write_all(fd_, buffer_);
    buffer_.clear();
    return !failed_;
}

bool FileFeed::seek(std::uint64_t position) {
    start_ = end_ = 0;
    bool done = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
    // After a failed seek the file position is unknown: the next at() seeks again.
    position_ = done ? position : ~std::uint64_t{0};
    return done;
}

std::optional<std::span<const std::uint8_t>> FileFeed::next(std::size_t length) {
    length = std::min(length, buffer_.size());
    if (end_ - start_ < length) {
        // The unread tail moves to the front so that a block across two reads comes out as one
        // span: with 100 bytes left, the refill adds up to 65436.
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= start_;
        start_ = 0;
        auto got = read_full(fd_, std::span<std::uint8_t>(buffer_.data() + end_, buffer_.size() - end_));
        if (!got) return std::nullopt;
        end_ += *got;
    }
    std::size_t n = std::min(length, end_ - start_);
    std::span<const std::uint8_t> piece(buffer_.data() + start_, n);
    start_ += n;
    position_ += n;
    return piece;
}

}  // namespace zq::transfer
