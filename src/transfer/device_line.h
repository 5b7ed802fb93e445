#pragma once
// A transfer line straight on a line device, for programs that run a transfer without a node
// (zqxfer on standard input and output) and for tests.
#include "platform/clock.h"
#include "serial/line_device.h"
#include "transfer/transfer_link.h"

namespace zq::transfer {

class DeviceLine final : public TransferLine {
public:
    // A line that takes nothing for this long is not waited for any more.
    static constexpr std::int64_t kDrainLimitMs = 5000;

    DeviceLine(serial::LineDevice& device, platform::Clock& clock) : device_(device), clock_(clock) {}

    std::size_t receive(std::span<std::uint8_t> out) override;
    void send(std::span<const std::uint8_t> bytes) override { device_.write(bytes); }
    void drain_output() override;
    void discard_output() override { device_.discard_output(); }
    void push_output() override { device_.flush(); }
    void send_break() override { device_.send_break(); }
    bool carrier() override { return device_.carrier(); }
    int poll_fd() override { return device_.poll_fd(); }

private:
    serial::LineDevice& device_;
    platform::Clock& clock_;
};

}  // namespace zq::transfer
