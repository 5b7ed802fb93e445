/*
 * Holds bytes in a circular buffer between a sender and the line, and decides when the sender
 * pauses. transmit_marks turns the ring's size into two thresholds and send_wait compares the
 * queued count with them; the caller passes in that count and remembers whether it is already
 * waiting.
 */
#include "serial/uart_transmit_ring.h"

namespace zq::serial {

std::size_t transmit_ring_size(int optimisation) {
    switch (optimisation) {
    case 3: return 1024;
    case 4: return 2048;
    case 5: return 4096;
    case 6: return 8192;
    default: return 512;
    }
}

TransmitMarks transmit_marks(int optimisation, std::size_t ring_size) {
    if (optimisation <= 0) return {};
    if (optimisation == 1) return {5, 1};
    // A ring too small for 100 bytes of head room waits as soon as anything is queued.
    if (ring_size <= 100) return {0, 0};
    // A 512-byte ring gets 412 / 100.
    return {ring_size - 100, 100};
}

bool TransmitRing::push(std::uint8_t byte) {
    if (full() || bytes_.empty()) return false;
    bytes_[write_] = byte;
    write_ = (write_ + 1) % bytes_.size();
    ++count_;
    return true;
}

std::optional<std::uint8_t> TransmitRing::pop() {
    // This test also keeps a ring of size zero from reaching the modulo below.
    if (count_ == 0) return std::nullopt;
    std::uint8_t byte = bytes_[read_];
    read_ = (read_ + 1) % bytes_.size();
    --count_;
    return byte;
}

SendWait send_wait(std::size_t queued, const TransmitMarks& marks, bool already_waiting, bool carrier) {
    if (!carrier) return SendWait::Queue;
    // With marks 412 / 100 a wait starts at 413 queued bytes and ends at 100; in between, the
    // previous state decides.
    if (already_waiting) return queued <= marks.low ? SendWait::Queue : SendWait::Wait;
    return queued > marks.high ? SendWait::Wait : SendWait::Queue;
}

}  // namespace zq::serial
