#pragma once
// A caller's line on a descriptor: one inherited from a front end that already answered the
// call (fd:N, carrier while it is open and not at end of file), or a real serial port with a
// modem on it (tty:DEVICE, raw 8-bit termios with RTS/CTS, carrier from DCD, DTR under the
// board's control, HUPCL off so that a call survives the program ending).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "serial/file_descriptor.h"
#include "serial/line_device.h"

namespace zq::serial {

class DescriptorLine final : public LineDevice {
public:
    // Takes ownership of fd.
    static Result<std::unique_ptr<DescriptorLine>, std::string> inherit(int fd);
    static Result<std::unique_ptr<DescriptorLine>, std::string> open_tty(const std::string& path);

    int poll_fd() const override { return gone_ ? -1 : fd_.get(); }
    void service() override;
    std::size_t read(std::span<std::uint8_t> out) override;
    void write(std::span<const std::uint8_t> data) override;
    bool flush() override;
    std::size_t output_pending() const override { return output_.size() - output_sent_; }
    int output_fd() const override { return gone_ ? -1 : fd_.get(); }
    void discard_output() override;
    bool carrier() const override;
    void set_dtr(bool raised) override;
    void set_rate(std::uint32_t bits_per_second) override;
    void set_framing(char parity, int data_bits, int stop_bits) override;
    void send_break() override;

    static constexpr std::size_t kInputLimit = 64 * 1024;

private:
    enum class Kind { Inherited, Tty };
    DescriptorLine(FileDescriptor fd, Kind kind);
    void fill();
    void lost();

    FileDescriptor fd_;
    Kind kind_;
    bool is_socket_ = false;
    bool gone_ = false;   // end of file, hang-up, or a write that failed
    std::vector<std::uint8_t> input_;
    std::size_t input_read_ = 0;
    std::vector<std::uint8_t> output_;
    std::size_t output_sent_ = 0;
};

}  // namespace zq::serial
