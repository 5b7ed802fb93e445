/*
 * Takes a call from the modem's connect message to the greeting. read_connect_message collects the
 * modem's text and derives the rate index from it, detect_rate_by_keys finds the rate by stepping
 * through the speeds until a readable key arrives, and greet_caller sets up the caller's terminal.
 * The first two share node.call.rate_index and set the port to match. Their loops test the carrier
 * on each pass, so a dropped line ends them early.
 */
#include "core/answer.h"

#include <array>
#include <cctype>
#include <string>

#include "bulletins/caller_settings.h"
#include "core/line_wait.h"
#include "core/modem_control.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "node/com_port.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::core {

namespace {

constexpr std::int64_t kConnectTimeOutMs = 15'000;
constexpr std::int64_t kKeyDetectMs = 30'000;
constexpr std::int64_t kRateStepMs = 250;
constexpr std::size_t kMaxConnectText = 79;
// The position in this list is the rate index, and index_at_or_below relies on the ascending
// order.
constexpr std::array<std::uint32_t, 7> kRates{300, 1200, 2400, 4800, 9600, 19200, 38400};

// The first number in text, saturated so a long run of digits cannot overflow.
std::uint32_t first_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] < '0' || text[at] > '9')) {
        // Only blanks may stand between CONNECT and its rate.
        if (text[at] != ' ') return 0;
        ++at;
    }
    std::uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Capped at 1,000,000 after each digit, so the next step reaches at most 10,000,009 and
        // fits 32 bits.
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        if (value > 1'000'000) value = 1'000'000;
    }
    return value;
}

// Rounds down to a listed rate: 12000 gives index 4 (9600). Anything below 1200, 0 included, gives
// index 0.
int index_at_or_below(std::uint32_t rate, int highest) {
    int index = 0;
    for (int at = 1; at <= highest; ++at) {
        if (rate >= kRates[static_cast<std::size_t>(at)]) index = at;
    }
    return index;
}

bool caller_on_line(Node& node) {
    // Refreshed on each call, so the waiting loops notice when the line drops.
    node.call.carrier = serial::com_carrier(node);
    return node.call.connected();
}

void echo_local(Node& node, char c) {
    char text[3] = {c, 0, 0};
    if (c == '\r') text[1] = '\n';
    console::console_print(node, text);
}

}  // namespace

int connect_rate_index(std::string_view connect_text) {
    std::size_t at = connect_text.find("CONNECT");
    if (at == std::string_view::npos) return 0;
    // The 7 skips the word CONNECT. "CONNECT 2400" gives index 3, a bare "CONNECT" gives 0, and
    // "CONNECT 14400" stops at 4, the highest allowed here.
    return index_at_or_below(first_number(connect_text.substr(at + 7)), 4);
}

int command_line_rate_index(std::uint32_t rate) { return index_at_or_below(rate, 6); }

void read_connect_message(Node& node) {
    const std::int64_t deadline = node.clock.monotonic_ms() + kConnectTimeOutMs;
    node.call.rate_index = 0;
    std::string kept;
    bool seen_t = false;
    bool complete = false;
    while (!complete && caller_on_line(node) && node.clock.monotonic_ms() < deadline) {
        std::uint8_t byte = 0;
        if (!receive_line_byte(node, byte)) {
            wait_for_input(node, deadline, WatchConsole::No);
            continue;
        }
        char c = static_cast<char>(std::toupper(byte));
        echo_local(node, c);
        // A line end counts only once a T has been seen, as in CONNECT, so blank lines and a
        // "RING" before it do not end the reading.
        if (seen_t && (c == '\r' || c == '\n')) {
            complete = true;
            break;
        }
        // Text past 79 characters is dropped, but the line end is still watched for.
        if (c != '\r' && c != '\n' && kept.size() < kMaxConnectText) kept += c;
        if (c == 'T') seen_t = true;
    }

    // A "NO CARRIER" has no T to complete it, so it is found here after the loop has ended by time
    // or lost carrier.
    if (kept.find("CARRIER") != std::string::npos) {
        node.call.rate_index = node.config.baud_index;
        hang_up(node);
        return;
    }
    node.call.rate_index = connect_rate_index(kept);
    if (caller_on_line(node)) bulletins::set_port_rate(node, node.call.rate_index);
    // Also reached after a complete message, so one that finishes at the deadline is hung up too.
    if (node.clock.monotonic_ms() >= deadline) hang_up(node);
}

void detect_rate_by_keys(Node& node) {
    const std::int64_t deadline = node.clock.monotonic_ms() + kKeyDetectMs;
    const int highest = std::min(node.config.baud_index, 4);
    int index = node.call.rate_index;
    while (caller_on_line(node) && node.clock.monotonic_ms() < deadline) {
        // Steps before the first try: from index 0 with a highest of 4 the order is 1, 2, 3, 4, 0,
        // about 250 ms each.
        index = index >= highest ? 0 : index + 1;
        node.call.rate_index = index;
        bulletins::set_port_rate(node, index);
        wait_for_input(node, std::min(deadline, node.clock.monotonic_ms() + kRateStepMs), WatchConsole::No);
        std::uint8_t byte = 0;
        // Enter or a space is the proof of a matching rate; another byte moves on to the next. On
        // time-out the last rate tried stays set.
        if (receive_line_byte(node, byte) && (byte == '\r' || byte == ' ')) return;
    }
}

void greet_caller(Node& node, bool local_logon, char door_graphics) {
    io::TerminalState& term = node.term;
    if (!node.call.resumed_call) {
        const int port = node.config.modem_port;
        serial::com_set_utf8(node, port >= 1 && port <= 8 && node.host.utf8[static_cast<std::size_t>(port)]);
        if (!node.config.front_end_mode) node.clock.sleep_ms(1800);
        serial::com_flush_output(node);
        serial::com_purge_input(node);
        // The call starts on a clean caller area of the local screen, not over the waiting screen.
        term.mirror.feed("\x1b[2J");
        io::put_line(node, local_logon ? "Local Control" : "On Line");
        bulletins::show_version(node, bulletins::WaitForEnter::No);
        io::new_line(node);
        io::put_line(node, "Answer with 'C' to Convert Characters for Display on Non-MSDOS Computers");
        // Typed-ahead input is dropped from the line, the stacked input and the local keys, so
        // that it cannot answer the question.
        serial::com_purge_input(node);
        term.stacked_input.clear();
        node.console.local_keys.clear();
        char answer = io::ask_yes_no(node, kGraphicsQuestion);
        serial::com_purge_input(node);
        serial::com_flush_output(node);
        term.stacked_input.clear();
        if (answer == 'C') term.plain_characters = true;
        // Not offered in the question's text: a caller whose terminal speaks UTF-8 answers U
        // for graphics with the board's characters as Unicode.
        if (answer == 'U') serial::com_set_utf8(node, true);
        if (answer == 'Y' || answer == 'U') {
            term.ansi_on = true;
            io::set_colour(node, io::kColourMenu);
        }
        return;
    }
    // A resumed call is not asked again; the letter handed in decides: C converts characters, G
    // turns on ANSI, others change nothing. The cast keeps toupper defined for negative chars.
    char graphics = static_cast<char>(std::toupper(static_cast<unsigned char>(door_graphics)));
    if (graphics == 'C') term.plain_characters = true;
    if (graphics == 'G') {
        term.ansi_on = true;
        io::set_colour(node, io::kColourMenu);
    }
}

}  // namespace zq::core
