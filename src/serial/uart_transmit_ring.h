#pragma once
// The transmit ring a sender fills and the line empties, its size for each communications
// optimisation level, and the marks at which a sender waits for it to drain.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zq::serial {

// Levels 3-6 enlarge the ring (1024 to 8192 bytes); 0-2 use 512. Level 0 sends without it.
std::size_t transmit_ring_size(int optimisation);

// A sender waits when more than `high` bytes are queued, and goes on once at most `low` remain.
struct TransmitMarks {
    std::size_t high = 0;
    std::size_t low = 0;
    bool operator==(const TransmitMarks&) const = default;
};
// Level 1 keeps the ring almost empty (5 / 1); levels 2-6 leave 100 bytes of room (size - 100 / 100).
TransmitMarks transmit_marks(int optimisation, std::size_t ring_size);

class TransmitRing {
public:
    explicit TransmitRing(std::size_t size) : bytes_(size) {}

    std::size_t size() const { return bytes_.size(); }
    std::size_t count() const { return count_; }
    bool full() const { return count_ == bytes_.size(); }

    // Queues a byte; a full ring keeps what it holds and drops the new byte (false). This is
    // what happens to bytes sent after carrier loss, once the wait for room has given up.
    bool push(std::uint8_t byte);
    std::optional<std::uint8_t> pop();
    void clear() { read_ = write_ = count_ = 0; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    std::size_t count_ = 0;
};

// The wait before queueing a byte, decided from what is queued: Wait while above the high mark
// (and, once waiting, until at or below the low mark); carrier loss ends the wait.
enum class SendWait { Queue, Wait };
SendWait send_wait(std::size_t queued, const TransmitMarks& marks, bool already_waiting, bool carrier);

}  // namespace zq::serial
