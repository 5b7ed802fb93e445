#include "transfer/line_channel.h"

#include <poll.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/signals.h"

namespace zq::transfer {

namespace {
// A tty's carrier loss does not wake poll(): the wait is cut into slices that check it.
constexpr std::int64_t kCarrierCheckMs = 1000;
}  // namespace

bool LineChannel::fill() {
    if (start_ == end_) start_ = end_ = 0;
    if (end_ == buffer_.size()) return false;
    if (!line_.carrier() && line_.poll_fd() < 0) return false;
    std::size_t n = line_.receive(std::span<std::uint8_t>(buffer_.data() + end_, buffer_.size() - end_));
    end_ += n;
    return n > 0;
}

bool LineChannel::wait_input(std::int64_t deadline_ms) {
    for (;;) {
        if (start_ < end_ || fill()) return true;
        if (!on_line()) return false;
        std::int64_t now = clock_.monotonic_ms();
        if (now >= deadline_ms) return false;
        int fd = line_.poll_fd();
        pollfd p{fd, POLLIN, 0};
        clock_.wait(fd >= 0 ? std::span<pollfd>(&p, 1) : std::span<pollfd>(),
                         std::min(deadline_ms, now + kCarrierCheckMs));
    }
}

int LineChannel::read_byte(std::int64_t timeout_ms) {
    if (start_ < end_) return buffer_[start_++];
    if (wait_input(clock_.monotonic_ms() + timeout_ms)) return buffer_[start_++];
    return on_line() ? kTimedOut : kNoCarrier;
}

std::span<const std::uint8_t> LineChannel::available(std::int64_t timeout_ms, int& status) {
    status = 0;
    if (start_ == end_ || end_ < buffer_.size()) fill();
    if (start_ == end_ && !wait_input(clock_.monotonic_ms() + timeout_ms))
        status = on_line() ? kTimedOut : kNoCarrier;
    return std::span<const std::uint8_t>(buffer_.data() + start_, end_ - start_);
}

bool LineChannel::input_waiting() { return start_ < end_ || fill(); }

int LineChannel::discard_input() {
    int last = start_ < end_ ? buffer_[end_ - 1] : -1;
    start_ = end_ = 0;
    while (fill()) {
        last = buffer_[end_ - 1];
        start_ = end_ = 0;
    }
    return last;
}

void LineChannel::purge(std::int64_t quiet_ms) {
    for (;;) {
        start_ = end_ = 0;
        if (!wait_input(clock_.monotonic_ms() + quiet_ms)) return;
    }
}

void LineChannel::send(std::span<const std::uint8_t> bytes) {
    line_.send(bytes);
    // Waits while the line cannot take more: a socket line drops what it cannot queue, and a
    // protocol that runs ahead of the line would only lose its own blocks.
    line_.drain_output();
}

void LineChannel::drain() { line_.drain_output(); }
void LineChannel::send_break() { line_.send_break(); }
// A node told to shut down (SIGTERM, SIGHUP) ends its transfer as if the caller had hung up, so
// every protocol stops at its next read and cleans up on its usual path.
bool LineChannel::on_line() { return line_.carrier() && !platform::shutdown_signalled(); }
std::int64_t LineChannel::now_ms() { return clock_.monotonic_ms(); }
void LineChannel::pause_ms(std::int64_t ms) { clock_.sleep_ms(ms); }

}  // namespace zq::transfer
