#pragma once
// What a transfer engine may touch of the node it runs on: the caller's line (the serial driver's
// operations and nothing else), the clock its time-outs run on, the transfer window it reports
// to, and the few settings the protocols read. The board builds one from its Node (node_link.h);
// zqxfer and tests build one over any line device, with no Node at all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zq::platform {
class Clock;
class ScreenBuffer;
}  // namespace zq::platform

namespace zq::console {
struct TransferWindow;
}

namespace zq::transfer {

// The caller's line as the serial driver offers it to a transfer.
class TransferLine {
public:
    virtual ~TransferLine() = default;

    // Takes up to out.size() bytes that have arrived, without blocking; 0 when none.
    virtual std::size_t receive(std::span<std::uint8_t> out) = 0;
    virtual void send(std::span<const std::uint8_t> bytes) = 0;
    // Waits (bounded) until what is queued for sending has gone to the host.
    virtual void drain_output() = 0;
    // Throws away what is queued for sending (before a cancel, so it goes out at once).
    virtual void discard_output() = 0;
    // Pushes what is queued to the host without waiting.
    virtual void push_output() = 0;
    virtual void send_break() = 0;
    virtual bool carrier() = 0;
    // The descriptor to poll for input, or -1.
    virtual int poll_fd() = 0;
};

struct TransferLink {
    std::shared_ptr<TransferLine> line;
    platform::Clock& clock;
    console::TransferWindow& window;
    // Where the window is drawn, in the colours of the local status line.
    platform::ScreenBuffer& screen;
    std::uint8_t window_attribute = 0x70;
    int node_number = 1;
    std::uint32_t line_rate = 0;          // bit/s; 0 when the line has no rate (taken as 38400)
    std::int64_t start_wait_seconds = 60; // how long a sender waits for the receiver's first request
};

}  // namespace zq::transfer
