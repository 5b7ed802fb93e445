#include "transfer/line_channel.h"

#include <poll.h>

#include <algorithm>

#include "node/com_port.h"
#include "node/node.h"

namespace zq::transfer {

namespace {
// A tty's carrier loss does not wake poll(): the wait is cut into slices that check it.
constexpr std::int64_t kCarrierCheckMs = 1000;
}  // namespace

bool LineChannel::fill() {
    if (start_ == end_) start_ = end_ = 0;
    if (end_ == buffer_.size()) return false;
    if (!serial::com_carrier(node_) && serial::com_poll_fd(node_) < 0) return false;
    std::size_t n = serial::com_receive(node_, std::span<std::uint8_t>(buffer_.data() + end_, buffer_.size() - end_));
    end_ += n;
    return n > 0;
}

bool LineChannel::wait_input(std::int64_t deadline_ms) {
    for (;;) {
        if (start_ < end_ || fill()) return true;
        if (!serial::com_carrier(node_)) return false;
        std::int64_t now = node_.clock.monotonic_ms();
        if (now >= deadline_ms) return false;
        int fd = serial::com_poll_fd(node_);
        pollfd p{fd, POLLIN, 0};
        node_.clock.wait(fd >= 0 ? std::span<pollfd>(&p, 1) : std::span<pollfd>(),
                         std::min(deadline_ms, now + kCarrierCheckMs));
    }
}

int LineChannel::read_byte(std::int64_t timeout_ms) {
    if (start_ < end_) return buffer_[start_++];
    if (wait_input(node_.clock.monotonic_ms() + timeout_ms)) return buffer_[start_++];
    return serial::com_carrier(node_) ? kTimedOut : kNoCarrier;
}

std::span<const std::uint8_t> LineChannel::available(std::int64_t timeout_ms, int& status) {
    status = 0;
    if (start_ == end_ || end_ < buffer_.size()) fill();
    if (start_ == end_ && !wait_input(node_.clock.monotonic_ms() + timeout_ms))
        status = serial::com_carrier(node_) ? kTimedOut : kNoCarrier;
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
        if (!wait_input(node_.clock.monotonic_ms() + quiet_ms)) return;
    }
}

void LineChannel::send(std::span<const std::uint8_t> bytes) {
    serial::com_send(node_, bytes);
    // Waits while the line cannot take more: a socket line drops what it cannot queue, and a
    // protocol that runs ahead of the line would only lose its own blocks.
    serial::com_drain_output(node_);
}

void LineChannel::drain() { serial::com_drain_output(node_); }
void LineChannel::send_break() { serial::com_send_break(node_); }
bool LineChannel::on_line() { return serial::com_carrier(node_); }
std::int64_t LineChannel::now_ms() { return node_.clock.monotonic_ms(); }
void LineChannel::pause_ms(std::int64_t ms) { node_.clock.sleep_ms(ms); }

}  // namespace zq::transfer
