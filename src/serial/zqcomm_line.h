#pragma once
// The node's line through the resident line daemon (a configuration with "Internal Comm" = N):
// the daemon holds the real line (a telnet or raw listener with its modem, a tty, a descriptor)
// and this device speaks zqcomm_wire to it over the daemon's socket. Closing the device closes
// the port (FC) and leaves the call up, so a node can end for an exit-mode door and the next
// node takes the same call again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "serial/file_descriptor.h"
#include "serial/line_device.h"
#include "serial/zqcomm_wire.h"

namespace zq::serial {

class ZqcommLine final : public LineDevice {
public:
    // Connects to the daemon at socket_path and takes port (1-8), waiting at most timeout_ms for
    // its answer; the error says why the port cannot be had.
    static Result<std::unique_ptr<ZqcommLine>, std::string> open(const std::string& socket_path, int port,
                                                                 int timeout_ms = 2000);
    ~ZqcommLine() override;

    int poll_fd() const override { return gone_ ? -1 : socket_.get(); }
    void service() override;
    std::size_t read(std::span<std::uint8_t> out) override;
    void write(std::span<const std::uint8_t> data) override;
    bool flush() override;
    std::size_t output_pending() const override { return output_.size() - output_sent_; }
    int output_fd() const override { return gone_ || output_pending() == 0 ? -1 : socket_.get(); }
    void discard_output() override;
    bool carrier() const override { return carrier_ && !gone_; }
    void set_dtr(bool raised) override;

    // Received bytes held before the socket is left unread (the daemon then stops reading the
    // caller, and TCP slows the caller down).
    static constexpr std::size_t kInputLimit = 64 * 1024;

private:
    explicit ZqcommLine(FileDescriptor socket) : socket_(std::move(socket)) {}
    void receive();
    void control(std::uint8_t op);

    FileDescriptor socket_;
    bool gone_ = false;
    bool carrier_ = false;
    bool carrier_known_ = false;
    zqcomm_wire::FrameReader reader_;
    std::vector<std::uint8_t> input_;
    std::size_t input_read_ = 0;
    std::vector<std::uint8_t> output_;   // frames not yet sent
    std::size_t output_sent_ = 0;
};

// The line of port through the daemon at socket_path, as the line factory hands lines out.
Result<std::unique_ptr<LineDevice>, std::string> open_zqcomm_line(const std::string& socket_path, int port);

}  // namespace zq::serial
