/*
 * Answers the dialogue calls of the transfer code from the console alone, by writing to the
 * terminal screen and reading the local keyboard.
 */
#include "terminal/local_dialogue.h"

#include <cctype>
#include <charconv>

#include "node/console_poll.h"
#include "node/node.h"
#include "terminal/terminal_view.h"

namespace zq::terminal {

void LocalDialogue::put_text(std::string_view text) { show(session_.node, session_.status(), text); }

void LocalDialogue::put_line(std::string_view text) {
    put_text(text);
    new_line();
}

void LocalDialogue::new_line() { put_text("\r\n"); }

void LocalDialogue::clear_screen() { clear_window(session_.node, session_.status()); }

// The echo mode is not used. The new line comes from here, after the answer is complete.
std::string LocalDialogue::ask(std::string_view prompt, std::size_t maximum, io::Echo) {
    put_text(prompt);
    std::string answer = read_line(session_.node, maximum);
    new_line();
    return answer;
}

// Returns whatever was typed, in upper case, or 0 for Enter alone; the caller has to test for 'Y'
// itself.
char LocalDialogue::ask_yes_no(std::string_view prompt) {
    std::string answer = ask(prompt, 1, io::Echo::Text);
    return answer.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
}

// Enter alone gives 0 and "?" gives -1. Anything else that is not a whole number from 0 to
// largest, such as "12a", brings the prompt again. Nine digits at most always fit 32 bits.
std::int32_t LocalDialogue::ask_number(std::string_view prompt, std::int32_t largest) {
    for (;;) {
        std::string answer = ask(prompt, 9, io::Echo::Text);
        if (answer.empty()) return 0;
        if (answer == "?") return -1;
        std::int32_t value = 0;
        auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
        if (error == std::errc() && end == answer.data() + answer.size() && value >= 0 && value <= largest) return value;
    }
}

std::uint8_t LocalDialogue::get_key(io::KeyMode mode) {
    Node& node = session_.node;
    if (mode == io::KeyMode::NoWait) {
        console::console_poll(node);
        auto key = console::console_take_key(node);
        // In this mode 0 stands both for no key and for a key without a character, which has been
        // taken all the same.
        return key ? static_cast<std::uint8_t>(*key & 0xFF) : 0;
    }
    return static_cast<std::uint8_t>(next_key(node) & 0xFF);
}

void LocalDialogue::wait_for_enter() {
    put_text("Depress [Enter]");
    while ((next_key(session_.node) & 0xFF) != '\r') {
    }
}

}  // namespace zq::terminal
