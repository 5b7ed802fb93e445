/*
 * Puts questions to the caller and takes each answer from a line typed now or from text left over
 * from an earlier one. ask is the core: it shows the prompt, refills term.stacked_input from the
 * line editor when nothing is stacked, then cuts one answer off the front and leaves the rest for
 * the next question. ask_yes_no and ask_number interpret that answer, while wait_for_enter reads
 * keys directly and leaves the stacked text alone.
 */
#include "io/ask.h"

#include <algorithm>
#include <cctype>

#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/node.h"

namespace zq::io {

namespace {

constexpr std::uint8_t kBell = 7;

void show_stacked(Node& node, std::string_view answer, Echo echo) {
    if (echo == Echo::Text) echo_text(node, answer);
    if (echo == Echo::Dots) {
        for (std::size_t i = 0; i < answer.size(); ++i) echo_char(node, '.');
    }
    echo_text(node, "\r\n");
}

// The leading decimal number of an answer, as the C library reads it (blanks, a sign, digits);
// nullopt when there are no digits. Values past 32 bits stay past them instead of wrapping.
std::optional<std::int64_t> leading_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Once value reaches 100,000,000,000 further digits are dropped, so it stays at or below
        // 999,999,999,999: clear of 64-bit overflow, yet still above a 32-bit maximum.
        if (value < 100'000'000'000) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A listing the caller stopped leaves the output suppressed; a question must be seen all the same,
// on a line of its own.
void begin_prompt(Node& node) {
    TerminalState& term = node.term;
    if (!term.output_suppressed) return;
    term.output_suppressed = false;
    put_text(node, "\r\n");
}

}  // namespace

std::string ask(Node& node, std::string_view prompt, std::size_t maximum, Echo echo) {
    TerminalState& term = node.term;
    begin_prompt(node);
    put_text(node, prompt);
    // The editor counts columns from the end of the prompt: after a 20-character prompt the line
    // wraps at 59 typed characters, not 79.
    int column = static_cast<int>(prompt.size());

    if (!term.stacked_input.empty() && !term.wrapped) {
        std::string_view stacked = term.stacked_input;
        std::string_view first = term.no_stacking ? stacked : stacked.substr(0, stacked.find(';'));
        show_stacked(node, first, echo);
    } else {
        if (term.prompt_bell != 0) echo_char(node, kBell);
        std::string line = read_answer_line(node, echo, std::min<std::size_t>(maximum, kStackedInputLength), column);
        term.stacked_input = line.substr(0, kStackedInputLength);
        if (term.wrapped) {
            // The unfinished last word leaves the screen; message entry carries it to the next line.
            std::size_t word_start = line.find_last_of(' ');
            // For "see you tom" the last blank is at 7, so 11 - 7 - 1 = 3 characters go; without a
            // blank the whole line goes.
            std::size_t word = word_start == std::string::npos ? line.size() : line.size() - word_start - 1;
            rub_out(node, word);
            echo_text(node, "\r\n");
        }
    }

    std::string answer;
    if (term.no_stacking) {
        answer = term.stacked_input.substr(0, maximum);
        term.stacked_input.clear();
    } else {
        std::size_t separator = term.stacked_input.find(';');
        // "F;3;N" answers "F" and leaves "3;N" stacked. Without a separator only maximum limits
        // the answer; what exceeds maximum is dropped, not kept for the next question.
        answer = term.stacked_input.substr(0, std::min(separator, maximum));
        term.stacked_input = separator == std::string::npos ? std::string() : term.stacked_input.substr(separator + 1);
    }
    return answer;
}

char ask_yes_no(Node& node, std::string_view prompt) {
    std::string answer = ask(node, prompt, 4, Echo::Text);
    return answer.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
}

std::int32_t ask_number(Node& node, std::string_view prompt, std::int32_t maximum) {
    for (;;) {
        std::string answer = ask(node, prompt, 79, Echo::Text);
        // A lost caller ends the loop here even when stacked text is left.
        if (!caller_connected(node) || answer.empty()) return 0;
        if (answer[0] == '?') return -1;
        auto number = leading_number(answer);
        if (!number || *number < 0) continue;
        if (*number > maximum) {
            put_line(node, format_text("Number too Large-Max Value is %0d", maximum));
            continue;
        }
        // Zero counts only when the answer starts with the digit itself; " 0" or "+0" asks again.
        if (*number == 0 && answer[0] != '0') continue;
        return static_cast<std::int32_t>(*number);
    }
}

void wait_for_enter(Node& node) {
    begin_prompt(node);
    put_text(node, kEnterPrompt);
    // Once the caller is gone get_key returns Enter, which ends this loop.
    while (get_key(node, KeyMode::Wait) != node.term.enter_char) {
    }
    put_text(node, "\r\n");
}

}  // namespace zq::io
