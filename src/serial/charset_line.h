#pragma once
// The caller's character set, in front of the line: the bytes above it are CP437; to a caller
// whose terminal speaks UTF-8 they go out as UTF-8 and come in from it (serial/cp437_utf8.h).
// Off, every call passes straight through. While a raw hold is taken (a file transfer, a
// program on the line) bytes pass unchanged whatever the character set.
#include <memory>
#include <string>

#include "serial/cp437_utf8.h"
#include "serial/line_device.h"

namespace zq::serial {

class CharsetLine final : public LineDevice {
public:
    explicit CharsetLine(std::unique_ptr<LineDevice> line) : line_(std::move(line)) {}

    void set_utf8(bool on);
    bool utf8() const { return utf8_; }
    void hold_raw() { ++raw_holds_; }
    void release_raw() { if (raw_holds_ > 0) --raw_holds_; }

    int poll_fd() const override { return line_->poll_fd(); }
    void service() override { line_->service(); }
    std::size_t read(std::span<std::uint8_t> out) override;
    void write(std::span<const std::uint8_t> data) override;
    bool flush() override { return line_->flush(); }
    std::size_t output_pending() const override { return line_->output_pending(); }
    int output_fd() const override { return line_->output_fd(); }
    void discard_output() override { line_->discard_output(); }
    bool carrier() const override { return line_->carrier(); }
    void set_dtr(bool raised) override { line_->set_dtr(raised); }
    void set_rate(std::uint32_t bits_per_second) override { line_->set_rate(bits_per_second); }
    void set_framing(char parity, int data_bits, int stop_bits) override { line_->set_framing(parity, data_bits, stop_bits); }
    void send_break() override { line_->send_break(); }

private:
    bool translating() const { return utf8_ && raw_holds_ == 0; }

    std::unique_ptr<LineDevice> line_;
    bool utf8_ = false;
    int raw_holds_ = 0;
    Cp437ToUtf8 out_;
    Utf8ToCp437 in_;
    std::string decoded_;          // caller's input as CP437, not yet read
    std::size_t decoded_read_ = 0;
    std::string encoded_;          // scratch for output
};

}  // namespace zq::serial
