#pragma once
// A caller's line over two host descriptors (standard input and output, or one socket twice), so
// the transfer engines can run as a stand-alone program beside other command-line peers. Writes
// block until the host takes the bytes, and while they wait the input is drained into a bounded
// queue, so two peers that both write at once never deadlock on full pipes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "serial/line_device.h"

namespace zq::transfer {

class StdioLine final : public serial::LineDevice {
public:
    // Bytes kept from the input while a write waits; beyond this the peer's bytes stay in the pipe.
    static constexpr int kStalledWriteMs = 60000;  // a peer that takes nothing this long is gone
    static constexpr std::size_t kInputQueueLimit = 1 << 20;

    // The descriptors stay owned by the caller.
    StdioLine(int input_fd, int output_fd);
    ~StdioLine() override;
    StdioLine(const StdioLine&) = delete;
    StdioLine& operator=(const StdioLine&) = delete;

    int poll_fd() const override { return input_fd_; }
    std::size_t read(std::span<std::uint8_t> out) override;
    void write(std::span<const std::uint8_t> data) override;
    // On line while the peer can still be heard (or queued bytes remain) and still takes output.
    bool carrier() const override { return !output_broken_ && (!input_closed_ || queued_input() > 0); }
    void set_dtr(bool raised) override;

    // True once the input reached end of file (what is queued may still be read).
    bool input_closed() const { return input_closed_; }
    bool output_broken() const { return output_broken_; }

private:
    std::size_t queued_input() const { return queue_.size() - queue_start_; }
    void take_input_into_queue();

    int input_fd_;
    int output_fd_;
    int input_flags_ = -1;   // the input's file status flags before we made it non-blocking
    int output_flags_ = -1;
    bool input_closed_ = false;
    bool output_broken_ = false;
    bool dtr_ = true;
    std::vector<std::uint8_t> queue_;
    std::size_t queue_start_ = 0;
};

}  // namespace zq::transfer
