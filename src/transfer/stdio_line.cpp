/*
 * Carries a transfer over two non-blocking descriptors. read() hands out queued bytes before fresh
 * ones, and write() loops until all is taken, calling take_input_into_queue() while the output is
 * full. Two one-way flags, input_closed_ and output_broken_, record the end of each direction, and
 * carrier() is derived from them and the queue.
 */
#include "transfer/stdio_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zq::transfer {

StdioLine::StdioLine(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {
    // A failed F_GETFL leaves -1 here, which tells the destructor to restore nothing for that
    // descriptor.
    input_flags_ = ::fcntl(input_fd_, F_GETFL);
    if (input_flags_ >= 0) ::fcntl(input_fd_, F_SETFL, input_flags_ | O_NONBLOCK);
    output_flags_ = ::fcntl(output_fd_, F_GETFL);
    if (output_flags_ >= 0) ::fcntl(output_fd_, F_SETFL, output_flags_ | O_NONBLOCK);
}

StdioLine::~StdioLine() {
    // Output first: when both descriptors share one open file, the input's flags are the originals.
    if (output_flags_ >= 0) ::fcntl(output_fd_, F_SETFL, output_flags_);
    if (input_flags_ >= 0) ::fcntl(input_fd_, F_SETFL, input_flags_);
}

std::size_t StdioLine::read(std::span<std::uint8_t> out) {
    if (out.empty()) return 0;
    // Queued bytes arrived earlier than anything still in the descriptor, so they must go out
    // first to keep the order.
    if (std::size_t queued = queued_input()) {
        std::size_t n = std::min(queued, out.size());
        std::memcpy(out.data(), queue_.data() + queue_start_, n);
        queue_start_ += n;
        if (queue_start_ == queue_.size()) {
            queue_.clear();
            queue_start_ = 0;
        }
        return n;
    }
    if (input_closed_) return 0;
    for (;;) {
        ssize_t n = ::read(input_fd_, out.data(), out.size());
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            input_closed_ = true;
            return 0;
        }
        if (errno == EINTR) continue;
        // EAGAIN only means nothing has arrived yet; other errors end the input for good.
        if (errno != EAGAIN && errno != EWOULDBLOCK) input_closed_ = true;
        return 0;
    }
}

void StdioLine::take_input_into_queue() {
    if (input_closed_ || queued_input() >= kInputQueueLimit) return;
    // Dropping the consumed front makes queue_.size() the count of unread bytes, which the room
    // sum below relies on: with 1,000,000 unread, room is 48,576 rather than 65,536.
    if (queue_start_ > 0) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queue_start_));
        queue_start_ = 0;
    }
    std::size_t old_size = queue_.size();
    std::size_t room = std::min<std::size_t>(kInputQueueLimit - old_size, 65536);
    queue_.resize(old_size + room);
    ssize_t n;
    do {
        n = ::read(input_fd_, queue_.data() + old_size, room);
    } while (n < 0 && errno == EINTR);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) input_closed_ = true;
    // Cuts the vector back to what really arrived; a failed read gives -1, which counts as 0.
    queue_.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
}

void StdioLine::write(std::span<const std::uint8_t> data) {
    while (!data.empty() && !output_broken_) {
        ssize_t n = ::write(output_fd_, data.data(), data.size());
        if (n > 0) {
            data = data.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            output_broken_ = true;
            break;
        }
        // The host is full: wait for room, keeping the peer's bytes flowing meanwhile.
        bool watch_input = !input_closed_ && queued_input() < kInputQueueLimit;
        // The input is left out once it is closed or the queue is full, since its lasting
        // readiness would make poll return at once, over and over.
        pollfd fds[2] = {{output_fd_, POLLOUT, 0}, {input_fd_, POLLIN, 0}};
        int ready = ::poll(fds, watch_input ? 2 : 1, kStalledWriteMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            output_broken_ = true;
            break;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            output_broken_ = true;
            break;
        }
        // A hang-up is read too, because only the read sees end of file and sets input_closed_.
        if (watch_input && (fds[1].revents & (POLLIN | POLLHUP))) take_input_into_queue();
    }
}

// Dropping DTR hangs up: nothing more is sent.
void StdioLine::set_dtr(bool raised) {
    dtr_ = raised;
    if (!raised) output_broken_ = true;
}

}  // namespace zq::transfer
