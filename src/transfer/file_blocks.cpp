#include "transfer/file_blocks.h"

#include <unistd.h>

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

}  // namespace zq::transfer
