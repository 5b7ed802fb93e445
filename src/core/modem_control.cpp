/*
 * Talks to the modem between calls and gets rid of callers. Commands go out through
 * send_modem_command, which feeds every reply byte to a ModemText. That class cuts the bytes into
 * lines and asks is_incoming_call_text whether one announces a call. A call is reported through
 * node.com.incoming_call, which reset_modem clears at the start of each round and reads after each
 * command to decide whether to begin again. The two hang-up functions do not wait for replies:
 * they drop DTR, look at carrier and repeat a limited number of times, leaving the final carrier
 * state in node.call.carrier.
 */
#include "core/modem_control.h"

#include <algorithm>
#include <cctype>

#include "core/call_records.h"
#include "core/door_resume.h"
#include "core/line_wait.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "node/capture_log.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::core {

namespace {

constexpr std::uint8_t kScreenAttribute = 0x07;
constexpr std::int64_t kAnswerWindowMs = 4000;   // 1000 polls 4 ms apart
constexpr std::int64_t kQuietMs = 100;           // nothing more is waiting after this long
constexpr std::int64_t kDrainLimitMs = 2000;     // a chattering line is not drained for ever
// Longer lines are cut here for the ring test only; the echo on the local screen still gets every
// printable byte.
constexpr std::size_t kMaxModemLine = 79;
constexpr int kDropAttempts = 5;

void show(Node& node, int row, int column, std::string_view text) {
    node.screen.write_text(row, column, text, kScreenAttribute);
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Rows 0-18, where the caller's text is mirrored.
void clear_caller_area(Node& node) { node.term.mirror.feed("\x1b[2J"); }

bool no_line(Node& node) { return node.run.debug_mode != 0 || serial::com_poll_fd(node) < 0; }

// Modem text as it arrives, line by line, echoed on the local screen with line ends as blanks.
class ModemText {
public:
    // The command is kept as a view, so the string passed in must outlive this object.
    // send_modem_command declares its string outside the retry loop for that reason.
    ModemText(Node& node, std::string_view command) : node_(node), command_(command) {}

    // True when the byte ends a line that tells of an incoming call.
    bool feed(std::uint8_t byte) {
        if (byte == '\r' || byte == '\n') {
            echo(' ');
            return end_line();
        }
        echo(byte);
        // Leading blanks are not stored, so a line of blanks stays empty and is not counted as an
        // answer.
        if (line_.empty() && byte == ' ') return false;
        if (line_.size() < kMaxModemLine) line_ += static_cast<char>(byte);
        return false;
    }
    // Ends a partial line (nothing more came); true when it tells of a call.
    bool end_line() {
        // CR LF arrives as two line ends. The second finds an empty line and is ignored, so
        // "OK\r\n" counts as one line, not two.
        if (line_.empty()) return false;
        bool call = is_incoming_call_text(line_, command_);
        line_.clear();
        ++lines_;
        return call;
    }
    int lines() const { return lines_; }
    void flush_echo() {
        if (!echo_.empty()) console::console_print(node_, echo_);
        echo_.clear();
    }

private:
    void echo(std::uint8_t byte) {
        if (byte >= 32 && byte < 127) echo_ += static_cast<char>(byte);
        if (echo_.size() >= 64) flush_echo();
    }

    Node& node_;
    std::string_view command_;
    std::string line_;
    // Text gathers here until 64 characters are held, and nothing prints the rest on destruction.
    // Each way out of send_modem_command therefore calls flush_echo first.
    std::string echo_;
    int lines_ = 0;
};

enum class ReadEnd { TimeOut, Line, Call };

// Reads modem text until deadline_ms, or until a line is complete when stop_at_line.
ReadEnd read_modem_text(Node& node, ModemText& text, std::int64_t deadline_ms, bool stop_at_line) {
    for (;;) {
        std::uint8_t byte = 0;
        // Bytes already waiting are read before the clock is checked, so an answer that is there
        // at the deadline is still seen.
        while (receive_line_byte(node, byte)) {
            int before = text.lines();
            if (text.feed(byte)) return ReadEnd::Call;
            // Only a line that was not empty raises the count, so a bare CR or LF does not end the
            // wait. The echo of the command does end it, and drain_modem_text then picks up the
            // reply behind it.
            if (stop_at_line && text.lines() != before) return ReadEnd::Line;
        }
        if (node.clock.monotonic_ms() >= deadline_ms) return ReadEnd::TimeOut;
        wait_for_input(node, deadline_ms, WatchConsole::No);
    }
}

// Reads what the modem still sends until it has been quiet a moment; true on a call.
bool drain_modem_text(Node& node, ModemText& text) {
    std::int64_t now = node.clock.monotonic_ms();
    const std::int64_t limit = now + kDrainLimitMs;
    std::int64_t quiet_until = now + kQuietMs;
    for (;;) {
        std::uint8_t byte = 0;
        bool any = false;
        while (receive_line_byte(node, byte)) {
            any = true;
            if (text.feed(byte)) return true;
        }
        now = node.clock.monotonic_ms();
        if (now >= limit || (!any && now >= quiet_until)) break;
        // Each burst moves the quiet limit on: a byte read 80 ms after the start lets the wait run
        // to 180 ms. The cap at limit ends a line that never falls quiet after two seconds.
        if (any) quiet_until = std::min(now + kQuietMs, limit);
        wait_for_input(node, quiet_until, WatchConsole::No);
    }
    // Text without a line end is judged as well, so a ring cut off by the silence still counts.
    return text.end_line();
}

void reopen_port(Node& node) {
    serial::com_open(node, node.com.current_rate != 0 ? node.com.current_rate : node.config.max_baud_rate, 'N', 8, 1);
}

// A front end, a resumed call or a rate given on the command line (9999 for LOCAL included) means
// the line is not this node's to reset, so reset_modem then makes a single pass without DTR
// changes or modem strings in its loop.
bool resets_line(const Node& node) {
    return !node.config.front_end_mode && !node.call.resumed_call && node.run.command_line_rate == 0;
}

}  // namespace

bool modem_string_disabled(std::string_view text) {
    // "none" and "NONE,X" are both off. An empty string is not, so callers would still send it.
    return text.size() >= 4 && platform::upper_case(text.substr(0, 4)) == "NONE";
}

bool is_incoming_call_text(std::string_view line, std::string_view command) {
    std::string text = platform::upper_case(skip_blanks(line));
    if (text.find('G') == std::string::npos) return false;
    std::string sent = platform::upper_case(skip_blanks(command));
    while (!sent.empty() && (sent.back() == '\r' || sent.back() == ' ')) sent.pop_back();
    // The test asks whether the line is a beginning of the command, not the reverse. With
    // "AT&G1S0=0" sent, a received "AT&G1" is a partial echo and no call, while "RING" is no such
    // beginning and is a call. If the command is blank, any line with a G is a call.
    text = platform::trim_trailing_blanks(text);
    // The echo (or the part of it that arrived) is the command itself.
    return sent.empty() || !sent.starts_with(text);
}

bool send_modem_command(Node& node, std::string_view text) {
    if (no_line(node)) return true;
    std::string command = platform::upper_case("   " + std::string(text) + "\r");
    // There is no retry limit: the loop ends only with an answer or an incoming call, and
    // console_poll in each round keeps the local keyboard served meanwhile.
    for (;;) {
        // A modem that never answers must not keep the sysop from shutting the node down.
        console::console_poll(node);
        serial::com_enable(node);
        serial::com_set_dtr(node, true);
        // A fresh object each round starts the line count at zero, so nothing from a failed round
        // passes for an answer.
        ModemText modem(node, command);
        // What the modem still had to say before this command.
        std::uint8_t byte = 0;
        while (receive_line_byte(node, byte)) {
            if (modem.feed(byte)) {
                node.com.incoming_call = true;
                modem.flush_echo();
                return false;
            }
        }
        if (modem.end_line()) {
            node.com.incoming_call = true;
            modem.flush_echo();
            return false;
        }

        reopen_port(node);
        node.clock.sleep_ms(200);
        serial::com_send_modem_string(node, command, 60, 200);
        node.clock.sleep_ms(700);

        ReadEnd end = read_modem_text(node, modem, node.clock.monotonic_ms() + kAnswerWindowMs, true);
        // A partial line left at the time-out is closed here. If it is no call it still raises
        // lines(), so the test below accepts it as an answer instead of retrying.
        if (end == ReadEnd::TimeOut && modem.end_line()) end = ReadEnd::Call;
        if (end == ReadEnd::Call) {
            node.com.incoming_call = true;
            modem.flush_echo();
            return false;
        }
        if (end == ReadEnd::Line || modem.lines() > 0) {
            bool call = drain_modem_text(node, modem);
            modem.flush_echo();
            if (call) node.com.incoming_call = true;
            return !call;
        }

        modem.flush_echo();
        reopen_port(node);
        show(node, 16, 0, "No Response - Retry");
        // The closing CR is left off the display. The command holds at least three blanks and the
        // CR, so the length cannot go below zero.
        show(node, 21, 0, std::string_view(command).substr(0, command.size() - 1));
        node.clock.sleep_ms(200);
    }
}

void reset_modem(Node& node) {
    bool keyboard_was_on = node.console.keyboard_on;
    if (!node.call.resumed_call) {
        node.console.keyboard_on = false;
        node.call.local_session = false;
        node.com.incoming_call = false;
    }
    bool incoming = false;
    do {
        incoming = false;
        if (resets_line(node)) {
            serial::com_set_dtr(node, false);
            serial::com_enable(node);
            serial::com_set_dtr(node, true);
        }
        if (!node.call.resumed_call) {
            serial::com_open(node, node.config.max_baud_rate, 'N', 8, 1);
            node.clock.sleep_ms(100);
        }
        serial::com_purge_input(node);
        // A ring left over from before this round was answered by the modem or has gone.
        node.com.incoming_call = false;
        if (!node.call.resumed_call) {
            node.call.rate_index = node.config.baud_index;
            node.clock.sleep_ms(100);
        }
        if (resets_line(node)) {
            const std::string& on_hook = node.config.modem_on_hook_string;
            if (!modem_string_disabled(on_hook)) {
                show(node, 0, 0, "Putting Phone On Hook:");
                show(node, 0, 25, on_hook);
                show(node, 1, 0, "Wait");
                node.screen.set_cursor(1, 5);
                send_modem_command(node, on_hook);
            }
            // The flag is read rather than the return value. It was cleared earlier in this round,
            // so a disabled on-hook string leaves it false.
            incoming = node.com.incoming_call;
            if (incoming) {
                show(node, 5, 0, "Incoming Call. Reset Delay");
                node.clock.sleep_ms(5000);
            } else {
                node.clock.sleep_ms(100);
            }
            const std::string& init = node.config.modem_init_working;
            // After a ring the init string is held back. The five-second delay has passed by then,
            // and the next round starts again with the on-hook string.
            if (!modem_string_disabled(init) && !incoming) {
                show(node, 2, 0, "Initializing modem:");
                show(node, 2, 25, init);
                show(node, 3, 0, "Wait");
                node.screen.set_cursor(3, 5);
                send_modem_command(node, init);
                incoming = node.com.incoming_call;
            }
        }
        if (incoming) show(node, 5, 0, "Incoming Call. Reset Delay");
    } while (incoming);

    serial::com_purge_input(node);
    node.com.incoming_call = false;
    serial::com_enable(node);
    serial::com_set_dtr(node, true);
    serial::com_enable(node);
    node.clock.sleep_ms(500);
    node.console.keyboard_on = keyboard_was_on;
}

void wait_two_seconds(Node& node) { node.clock.sleep_ms(2000); }

void hang_up(Node& node, HangUpMode mode) {
    const bool board = mode == HangUpMode::Board;
    const bool local = node.call.local_session;
    io::flush_output(node);
    if (!local && io::caller_connected(node)) serial::com_drain_output(node);

    if (board) io::set_colour(node, io::kColourReset);
    // serve_call tests this flag at the end of a call and does not hang up a second time.
    node.session.hung_up = true;
    node.call.resumed_call = false;
    delete_drop_files(node);
    io::close_capture_log(node);

    if (board) {
        clear_caller_area(node);
        show(node, 0, 0, "Disconnected");
    }
    io::flush_output(node);
    serial::com_drain_output(node);
    serial::com_purge_input(node);

    serial::com_set_dtr(node, false);
    node.clock.sleep_ms(1000);
    serial::com_enable(node);
    serial::com_set_dtr(node, true);

    if (local) {
        serial::com_purge_input(node);
        serial::com_enable(node);
    } else {
        std::string on_hook = node.config.modem_on_hook_string + '\r';
        serial::com_enable(node);
        wait_two_seconds(node);
        serial::com_purge_input(node);
        serial::com_enable(node);
        // Carrier is tested before each attempt, so a line that fell with the first DTR drop skips
        // the loop and gets no on-hook string here. With carrier held, each attempt keeps DTR low
        // for a second, and after five the code goes on regardless.
        for (int attempt = 0; attempt < kDropAttempts && serial::com_carrier(node); ++attempt) {
            serial::com_set_dtr(node, false);
            node.clock.sleep_ms(1000);
            if (board) console::console_print(node, "\nDropping Caller");
            serial::com_enable(node);
            serial::com_set_dtr(node, true);
            serial::com_open(node, node.config.max_baud_rate, 'N', 8, 1);
            if (!modem_string_disabled(node.config.modem_on_hook_string))
                serial::com_send_modem_string(node, on_hook, 40, 200);
            serial::com_purge_input(node);
        }
    }
    node.call.carrier = serial::com_carrier(node);

    // exit_normal ends the run, so the end of the call must be recorded before it.
    if (node.console.delayed_exit) {
        record_call_end(node);
        exit_normal(node);
    }
    node.call.local_session = false;
    io::busy_wait(node, 1000);
    serial::com_set_dtr(node, true);
    if (board) clear_caller_area(node);
}

void terminal_hang_up(Node& node, char parity, int data_bits, int stop_bits) {
    serial::com_purge_input(node);
    serial::com_set_dtr(node, false);
    node.clock.sleep_ms(50);
    serial::com_enable(node);
    serial::com_set_dtr(node, true);

    std::string on_hook = node.config.modem_on_hook_string + '\r';
    node.clock.sleep_ms(100);
    for (int round = 0; round < kDropAttempts + 1; ++round) {
        // The first round runs whatever the carrier says; up to five more follow while it stays
        // up.
        if (round > 0 && !serial::com_carrier(node)) break;
        serial::com_set_dtr(node, false);
        node.clock.sleep_ms(50);
        serial::com_enable(node);
        serial::com_purge_input(node);
        serial::com_set_dtr(node, true);
        // Set again in every round, so the port ends with the framing passed in, unlike hang_up,
        // whose retries reopen it as 8N1.
        serial::com_set_line(node, node.com.current_rate, parity, data_bits, stop_bits);
        if (!modem_string_disabled(node.config.modem_on_hook_string) && serial::com_carrier(node))
            serial::com_send_modem_string(node, on_hook, 50, 200);
        serial::com_purge_input(node);
    }
    serial::com_enable(node);
    serial::com_purge_input(node);
    node.clock.sleep_ms(100);
    node.call.carrier = serial::com_carrier(node);
}

}  // namespace zq::core
