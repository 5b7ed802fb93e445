/*
 * Builds and parses the frames exchanged with the line daemon. append_data splits long data and
 * has append_frame write each piece. On the other side take() collects bytes in whatever pieces
 * they arrive, and next() is called until it returns nothing; the caller then checks broken(),
 * which stays set once a bad header is seen.
 */
#include "serial/zqcomm_wire.h"

#include <algorithm>

namespace zq::serial::zqcomm_wire {

bool known_operation(std::uint8_t op) {
    switch (op) {
    case kSend:
    case kReceived:
    case kDiscard:
    case kClosePort:
    case kDtrLow:
    case kDtrHigh:
    case kCarrier: return true;
    default: return false;
    }
}

void append_frame(std::vector<std::uint8_t>& out, std::uint8_t op, std::span<const std::uint8_t> payload) {
    const std::size_t length = std::min(payload.size(), kMaxPayload);
    out.push_back(op);
    // Low byte first: a length of 300 is written as 2C 01.
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.insert(out.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length));
}

void append_data(std::vector<std::uint8_t>& out, std::uint8_t op, std::span<const std::uint8_t> data) {
    // 10000 bytes become frames of 4096, 4096 and 1808; empty data adds no frame.
    while (!data.empty()) {
        const std::size_t part = std::min(data.size(), kMaxPayload);
        append_frame(out, op, data.first(part));
        data = data.subspan(part);
    }
}

void FrameReader::take(std::span<const std::uint8_t> bytes) {
    if (broken_) return;
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameReader::next() {
    if (broken_ || held() < kHeaderBytes) return std::nullopt;
    const std::uint8_t* at = buffer_.data() + start_;
    const std::size_t length = at[1] | (static_cast<std::size_t>(at[2]) << 8);
    // Checked as soon as the header is in, so a bad length is refused before its payload is waited
    // for.
    if (!known_operation(at[0]) || length > kMaxPayload) {
        broken_ = true;
        return std::nullopt;
    }
    if (held() < kHeaderBytes + length) return std::nullopt;
    // The payload is copied out before the erase below, which would invalidate the pointer.
    Frame frame{at[0], std::vector<std::uint8_t>(at + kHeaderBytes, at + kHeaderBytes + length)};
    start_ += kHeaderBytes + length;
    // Keep the buffer from growing without end while frames keep arriving.
    if (start_ > 64 * 1024) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return frame;
}

}  // namespace zq::serial::zqcomm_wire
