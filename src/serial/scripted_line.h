#pragma once
// A caller's line driven by a script instead of a host connection: tests (and benchmarks) queue
// the bytes the caller types, answer prompts as they appear in the output, switch carrier on and
// off, and read back everything the board sent. Its poll descriptor (an eventfd) is readable
// while input is queued or after the carrier changed, so wait loops block and wake as on a real line.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "serial/line_device.h"

namespace zq::platform {
class Clock;
}

namespace zq::serial {

class ScriptedLine final : public LineDevice {
public:
    // With a clock, input queued with type_at() arrives when that clock reaches its time.
    explicit ScriptedLine(const platform::Clock* clock = nullptr);
    ~ScriptedLine() override;
    ScriptedLine(const ScriptedLine&) = delete;
    ScriptedLine& operator=(const ScriptedLine&) = delete;

    // Input available at once.
    void type(std::string_view bytes);
    // Input that arrives when the output (counted from now) first contains `prompt`; replies
    // are matched in the order they were queued.
    void reply_to(std::string_view prompt, std::string_view bytes);
    // Input that arrives once the board has sent `output_bytes` more bytes.
    void type_after_output(std::size_t output_bytes, std::string_view bytes);
    // Input that arrives at monotonic time `at_ms` of the clock given at construction.
    void type_at(std::int64_t at_ms, std::string_view bytes);
    // Carrier drops once the board has sent `output_bytes` more bytes.
    void drop_carrier_after_output(std::size_t output_bytes);
    void set_carrier(bool on);

    const std::string& output() const { return output_; }
    std::string take_output();
    std::size_t write_calls() const { return write_calls_; }
    std::size_t input_left() const { return input_.size(); }
    bool dtr() const { return dtr_; }
    std::uint32_t rate() const { return rate_; }

    int poll_fd() const override { return event_fd_; }
    void service() override;
    std::size_t read(std::span<std::uint8_t> out) override;
    void write(std::span<const std::uint8_t> data) override;
    bool carrier() const override { return carrier_; }
    void set_dtr(bool raised) override { dtr_ = raised; }
    void set_rate(std::uint32_t bits_per_second) override { rate_ = bits_per_second; }

private:
    struct Pending {
        enum class Trigger { Prompt, OutputBytes, Time, CarrierDrop } trigger;
        std::string prompt_or_bytes;
        std::size_t output_mark = 0;   // output size the trigger waits for, or where a prompt search starts
        std::int64_t at_ms = 0;
    };

    void release_due();
    void signal();
    void clear_signal();

    const platform::Clock* clock_;
    int event_fd_ = -1;
    bool signalled_ = false;
    bool carrier_ = true;
    bool dtr_ = true;
    std::uint32_t rate_ = 0;
    std::deque<std::uint8_t> input_;
    std::deque<Pending> replies_;     // prompt replies, in order
    std::deque<Pending> scheduled_;   // output-count, time and carrier triggers
    std::string output_;
    std::size_t write_calls_ = 0;
};

}  // namespace zq::serial
