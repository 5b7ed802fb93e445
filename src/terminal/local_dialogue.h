#pragma once
// The dialogue of the transfer engines and protocol runners in terminal mode: the sysop at the
// console is the one who reads and answers, so nothing of it goes to the remote system.
#include "io/caller_dialogue.h"
#include "terminal/terminal_session.h"

namespace zq::terminal {

class LocalDialogue final : public io::CallerDialogue {
public:
    explicit LocalDialogue(TerminalSession& session) : session_(session) {}

    bool connected() override { return true; }
    void put_text(std::string_view text) override;
    void put_line(std::string_view text) override;
    void new_line() override;
    void put_line_paged(std::string_view text) override { put_line(text); }
    void start_listing() override {}
    bool output_stopped() override { return false; }
    void set_colour(int) override {}
    void clear_screen() override;
    std::string ask(std::string_view prompt, std::size_t maximum, io::Echo echo) override;
    char ask_yes_no(std::string_view prompt) override;
    std::int32_t ask_number(std::string_view prompt, std::int32_t largest) override;
    std::uint8_t get_key(io::KeyMode mode) override;
    void wait_for_enter() override;

private:
    TerminalSession& session_;
};

}  // namespace zq::terminal
