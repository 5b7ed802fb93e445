#pragma once
// The transfer engines' view of the caller's line: bytes with a time-out, blocks out, carrier.
// It sits on the link's line and clock; input is taken from the line in blocks and
// handed out from a local buffer, so the per-byte cost of a protocol loop is an index increment.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "transfer/transfer_link.h"

namespace zq::transfer {

// Results of read_byte besides a byte value 0-255.
inline constexpr int kTimedOut = -2;
inline constexpr int kNoCarrier = -3;

class LineChannel {
public:
    explicit LineChannel(const TransferLink& link) : line_(*link.line), clock_(link.clock) {}

    // The next byte, or kTimedOut when none came within timeout_ms, or kNoCarrier.
    int read_byte(std::int64_t timeout_ms);
    // Waits up to timeout_ms for input and returns what is buffered (possibly empty); the
    // bytes stay until consume(). status is 0, kTimedOut or kNoCarrier.
    std::span<const std::uint8_t> available(std::int64_t timeout_ms, int& status);
    void consume(std::size_t count) { start_ += count; }
    // Puts the last byte taken back (the next read returns it again).
    void unread() {
        if (start_ > 0) --start_;
    }
    bool input_waiting();
    // Discards what has arrived so far; the last byte discarded, or -1 when there was none.
    int discard_input();
    // Discards input until nothing arrives for quiet_ms (or carrier is lost).
    void purge(std::int64_t quiet_ms);

    void send(std::span<const std::uint8_t> bytes);
    void send_byte(std::uint8_t byte) { send(std::span<const std::uint8_t>(&byte, 1)); }
    void drain();
    void send_break();
    bool on_line();

    std::int64_t now_ms();
    void pause_ms(std::int64_t ms);
    TransferLine& line() { return line_; }

private:
    bool fill();
    bool wait_input(std::int64_t deadline_ms);

    TransferLine& line_;
    platform::Clock& clock_;
    std::array<std::uint8_t, 16384> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace zq::transfer
