#pragma once
// A scripted caller for dialogue tests: answers are taken from a queue, everything said is
// collected in one transcript (prompts included), and the pager stops after a set number of
// paged lines when the script says so.
#include <cctype>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "io/caller_dialogue.h"

namespace zq::testing {

class ScriptedDialogue final : public io::CallerDialogue {
public:
    ScriptedDialogue() = default;
    explicit ScriptedDialogue(std::deque<std::string> answers) : answers_(std::move(answers)) {}

    // What the caller will answer, in order; keys for get_key are taken one character at a time.
    void answer(std::string text) { answers_.push_back(std::move(text)); }
    // The caller answers "N" at the pager after this many paged lines (0: never).
    void stop_after(int lines) { stop_after_ = lines; }
    // The caller hangs up once the answers run out.
    void hang_up_when_done() { hang_up_when_done_ = true; }
    void hang_up() { connected_ = false; }

    const std::string& transcript() const { return transcript_; }
    void clear_transcript() { transcript_.clear(); }
    int colour() const { return colour_; }
    // Paged lines since the listing started; the largest number the last ask_number allowed.
    int paged_lines() const { return paged_; }
    std::int32_t largest_asked() const { return largest_asked_; }
    int screens_cleared() const { return clears_; }

    bool connected() override { return connected_; }
    void put_text(std::string_view text) override {
        if (!stopped_) transcript_ += text;
    }
    void put_line(std::string_view text) override {
        put_text(text);
        new_line();
    }
    void new_line() override { put_text("\r\n"); }
    void put_line_paged(std::string_view text) override {
        if (stopped_) return;
        put_line(text);
        ++paged_;
        if (stop_after_ > 0 && paged_ >= stop_after_) stopped_ = true;
    }
    void start_listing() override {
        paged_ = 0;
        stopped_ = false;
    }
    bool output_stopped() override { return stopped_ || !connected_; }
    void set_colour(int code) override { colour_ = code; }
    void clear_screen() override { ++clears_; }

    std::string ask(std::string_view prompt, std::size_t maximum, io::Echo) override {
        stopped_ = false;
        transcript_ += prompt;
        std::string reply = next_answer();
        if (reply.size() > maximum) reply.resize(maximum);
        transcript_ += reply;
        transcript_ += "\r\n";
        return reply;
    }
    char ask_yes_no(std::string_view prompt) override {
        std::string reply = ask(prompt, 80, io::Echo::Text);
        return reply.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(reply[0])));
    }
    std::int32_t ask_number(std::string_view prompt, std::int32_t largest) override {
        largest_asked_ = largest;
        for (;;) {
            std::string reply = ask(prompt, 10, io::Echo::Text);
            if (reply.empty() || !connected_) return 0;
            if (reply == "?") return -1;
            bool digits = reply.find_first_not_of("0123456789") == std::string::npos;
            if (digits && reply.size() <= 9) {
                std::int32_t value = std::stoi(reply);
                if (value <= largest) return value;
            }
        }
    }
    std::uint8_t get_key(io::KeyMode mode) override {
        if (keys_.empty()) {
            if (answers_.empty()) {
                if (hang_up_when_done_) connected_ = false;
                return mode == io::KeyMode::NoWait ? 0 : '\r';
            }
            keys_ = answers_.front();
            answers_.pop_front();
            if (keys_.empty()) return '\r';
        }
        auto key = static_cast<std::uint8_t>(keys_.front());
        keys_.erase(0, 1);
        return key;
    }
    void wait_for_enter() override {
        stopped_ = false;
        transcript_ += "Depress [Enter]";
        (void)next_answer();
        transcript_ += "\r\n";
    }

private:
    std::string next_answer() {
        if (!connected_) return {};
        if (answers_.empty()) {
            if (hang_up_when_done_) connected_ = false;
            return {};
        }
        std::string reply = answers_.front();
        answers_.pop_front();
        return reply;
    }

    std::deque<std::string> answers_;
    std::string keys_;
    std::string transcript_;
    int stop_after_ = 0;
    int paged_ = 0;
    bool stopped_ = false;
    bool connected_ = true;
    bool hang_up_when_done_ = false;
    int colour_ = 0;
    int clears_ = 0;
    std::int32_t largest_asked_ = 0;
};

}  // namespace zq::testing
