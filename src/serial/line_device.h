#pragma once
// The caller's line as the host provides it: a telnet or raw TCP listener with a built-in modem, a
// real serial port, an inherited descriptor, or nothing. The serial driver (com_* operations) is
// the only user; everything above talks to the line through it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zq::serial {

// The host line's transmit ring: a sender waits while more than this (less 100 bytes) is queued
// and goes on once the line has taken all but 100.
inline constexpr std::size_t kTransmitQueue = 1024 * 1024;

class LineDevice {
public:
    virtual ~LineDevice() = default;
    // A descriptor to poll for input and line events, or -1 when the device has none.
    virtual int poll_fd() const = 0;
    // Handles pending events (a caller arriving, telnet negotiation) without blocking.
    virtual void service() {}
    // Takes up to out.size() received bytes without blocking; 0 when none.
    virtual std::size_t read(std::span<std::uint8_t> out) = 0;
    // Queues all of data to send (the driver keeps the queue within kTransmitQueue by waiting);
    // bytes written while there is no carrier are dropped silently.
    virtual void write(std::span<const std::uint8_t> data) = 0;
    // Pushes queued output to the host without blocking; true when nothing is left queued.
    virtual bool flush() { return true; }
    // Bytes queued and not yet taken by the host.
    virtual std::size_t output_pending() const { return 0; }
    // A descriptor that polls writable (POLLOUT) when the host can take more of what is queued,
    // or -1 when the device never holds output back.
    virtual int output_fd() const { return -1; }
    virtual void discard_output() {}
    virtual bool carrier() const = 0;
    virtual void set_dtr(bool raised) = 0;
    virtual void set_rate(std::uint32_t /*bits_per_second*/) {}
    // Parity ('N', 'E', 'O'), data bits (7, 8) and stop bits (1, 2); only a real serial port has them.
    virtual void set_framing(char /*parity*/, int /*data_bits*/, int /*stop_bits*/) {}
    virtual void send_break() {}
};

// No line at all (debug mode, local sessions, ZQBBS_COMn=none).
class NoLine final : public LineDevice {
public:
    int poll_fd() const override { return -1; }
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    void write(std::span<const std::uint8_t>) override {}
    bool carrier() const override { return false; }
    void set_dtr(bool) override {}
};

}  // namespace zq::serial
