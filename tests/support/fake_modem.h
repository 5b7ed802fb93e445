#pragma once
// A modem on the test's side of the line. On hook it takes AT command lines (answering "OK", or
// nothing, or a ring) and records them; a test makes it ring and connect at chosen times, and
// once the call is up the bytes go to and from the caller. Timed actions run the first time the
// board looks at the line after their time, as a real modem's text waits in the UART for it.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "serial/line_device.h"

namespace zq::testing {

class FakeModem final : public serial::LineDevice {
public:
    explicit FakeModem(const platform::Clock& clock)
        : clock_(clock), event_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~FakeModem() override { ::close(event_fd_); }
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    // Behaviour.
    bool echo = false;            // repeats each command line before its result
    int unanswered = 0;           // this many commands get no answer at all
    bool stubborn = false;        // DTR low does not end the call
    std::function<void(const std::string&)> command_seen;   // told of every command line

    // What the board did.
    std::vector<std::string> commands;   // command lines taken on hook, leading blanks removed
    std::string to_caller;               // bytes sent while the call was up
    int dtr_drops = 0;
    bool dtr = true;
    std::uint32_t rate = 0;

    // Modem text for the board now.
    void say(std::string_view text) const {
        input_.insert(input_.end(), text.begin(), text.end());
        signal();
    }
    // The result code and carrier up.
    void connect(std::string_view result) const {
        say("\r\n" + std::string(result) + "\r\n");
        carrier_ = true;
    }
    void at(std::int64_t ms, std::function<void()> action) { timed_.push_back({ms, std::move(action)}); }
    void ring_and_connect_at(std::int64_t ms, std::string result) {
        at(ms, [this] { say("\r\nRING\r\n"); });
        at(ms + 2000, [this, result] { connect(result); });
    }
    // Text sent in place of the answer to the next command that contains `part`; queued answers are
    // taken in order.
    void answer_next(std::string part, std::string text) { answers_.push_back({std::move(part), std::move(text)}); }
    // Bytes the caller types once the board has sent `prompt` to the caller.
    void caller_reply(std::string prompt, std::string text) { replies_.push_back({std::move(prompt), std::move(text)}); }
    std::size_t count_commands(std::string_view part) const {
        std::size_t n = 0;
        for (const auto& c : commands) n += c.find(part) != std::string::npos;
        return n;
    }

    int poll_fd() const override { return event_fd_; }
    void service() override { release_due(); }
    std::size_t read(std::span<std::uint8_t> out) override {
        release_due();
        std::size_t n = 0;
        while (n < out.size() && !input_.empty()) {
            out[n++] = input_.front();
            input_.pop_front();
        }
        if (input_.empty()) clear_signal();
        return n;
    }
    void write(std::span<const std::uint8_t> data) override {
        for (std::uint8_t byte : data) {
            if (carrier_) {
                to_caller += static_cast<char>(byte);
                continue;
            }
            if (byte != '\r') {
                if (line_.size() < 256) line_ += static_cast<char>(byte);
                continue;
            }
            take_line();
        }
        if (carrier_) release_replies();
    }
    bool carrier() const override {
        release_due();
        return carrier_;
    }
    void set_dtr(bool raised) override {
        if (!raised && dtr) {
            ++dtr_drops;
            if (carrier_ && !stubborn) {
                carrier_ = false;
                say("\r\nNO CARRIER\r\n");
            }
        }
        dtr = raised;
    }
    void set_rate(std::uint32_t bits_per_second) override { rate = bits_per_second; }

private:
    struct Timed {
        std::int64_t at_ms;
        std::function<void()> action;
    };
    struct Answer {
        std::string part, text;
    };

    void take_line() {
        std::string line = line_;
        line_.clear();
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) return;
        line.erase(0, start);
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!upper.starts_with("AT")) return;
        commands.push_back(line);
        if (command_seen) command_seen(line);
        if (echo) say(line_echo(line));
        if (!answers_.empty() && line.find(answers_.front().part) != std::string::npos) {
            say(answers_.front().text);
            answers_.pop_front();
            return;
        }
        if (unanswered > 0) {
            --unanswered;
            return;
        }
        say("\r\nOK\r\n");
    }
    static std::string line_echo(const std::string& line) { return "   " + line + "\r"; }

    void release_due() const {
        for (std::size_t i = 0; i < timed_.size();) {
            if (clock_.monotonic_ms() < timed_[i].at_ms) {
                ++i;
                continue;
            }
            auto action = std::move(timed_[i].action);
            timed_.erase(timed_.begin() + static_cast<std::ptrdiff_t>(i));
            action();
        }
    }
    void release_replies() {
        while (!replies_.empty() && to_caller.find(replies_.front().part, reply_mark_) != std::string::npos) {
            reply_mark_ = to_caller.find(replies_.front().part, reply_mark_) + replies_.front().part.size();
            say(replies_.front().text);
            replies_.pop_front();
        }
    }
    void signal() const {
        std::uint64_t one = 1;
        if (::write(event_fd_, &one, sizeof one) < 0) return;
    }
    void clear_signal() const {
        std::uint64_t value = 0;
        if (::read(event_fd_, &value, sizeof value) < 0) return;
    }

    const platform::Clock& clock_;
    int event_fd_;
    mutable std::deque<std::uint8_t> input_;
    mutable bool carrier_ = false;
    mutable std::vector<Timed> timed_;
    std::deque<Answer> answers_;
    std::deque<Answer> replies_;
    std::size_t reply_mark_ = 0;
    std::string line_;
};

}  // namespace zq::testing

#include "console/node_hooks.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::testing {

// A test node whose line is a FakeModem, the port not yet opened.
struct ModemNode {
    TestNode t;
    FakeModem* modem;

    ModemNode() {
        console::install_node_hooks(*t);
        auto device = std::make_unique<FakeModem>(t.clock);
        modem = device.get();
        t->com.device = std::move(device);
    }
    Node& operator*() { return *t; }
    Node* operator->() { return t.node.get(); }
    std::int64_t now() const { return t.clock.monotonic_ms(); }

    // The text of one row of the local screen, trailing blanks removed.
    std::string screen_row(int row) const {
        return zq::testing::screen_row(t.node->screen, row);
    }
};

}  // namespace zq::testing
