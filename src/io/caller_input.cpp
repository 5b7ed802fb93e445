/*
 * Reads keys and edited lines from the sysop's keyboard and the caller's line, and ends the call
 * when neither gives input for too long. wait_key is the centre: it polls both sources, decodes
 * and filters what arrives, and sleeps in wait_for_input between looks. get_key and get_screen_key
 * wrap it for ordinary and full-screen use, and edit_line builds lines from get_key for the three
 * read functions. Cursor-key progress, the wrap flag and the raw-input switch live in node.term
 * and so carry over from one call to the next.
 */
#include "io/caller_input.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "io/caller_output.h"
#include "io/disconnect.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/node.h"

namespace zq::io {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 127;
constexpr std::uint8_t kTab = 9;
// Carrier is looked at at least this often while waiting, whatever the line reports.
constexpr std::int64_t kCarrierCheckMs = 1000;

enum class KeySource { Sysop, Caller };

// Raw input refuses only 0. Otherwise the printable range passes along with Ctrl-C (3), Ctrl-K
// (11), Ctrl-S (19), Tab, Enter and backspace; 127 is let through because get_key turns it into a
// backspace.
bool accepted(const TerminalState& term, std::uint8_t key) {
    if (term.raw_input) return key != 0;
    return key == 3 || key == 19 || key == term.backspace_char || key == kTab || key == term.enter_char ||
           key == 11 || (key >= 32 && key <= 127);
}

// Cursor keys from the caller's terminal: left is a backspace, right a blank; the rest of an
// ESC "[" sequence is swallowed up to its final letter.
std::optional<std::uint8_t> decode_cursor_keys(TerminalState& term, std::uint8_t key) {
    // The state is kept in term, so a sequence may arrive split over several calls. ESC, "[", "D"
    // yields nothing, nothing, then a backspace.
    switch (term.key_sequence) {
    case KeySequence::None:
        if (key == kEscape) {
            term.key_sequence = KeySequence::Escape;
            return std::nullopt;
        }
        return key;
    case KeySequence::Escape:
        if (key == '[') {
            term.key_sequence = KeySequence::Bracket;
            return std::nullopt;
        }
        term.key_sequence = KeySequence::None;
        // An ESC before anything but "[" is dropped and the key after it counts as typed. A second
        // ESC is dropped too and resets the state, so a "[" after it is an ordinary character.
        return key == kEscape ? std::nullopt : std::optional<std::uint8_t>(key);
    case KeySequence::Bracket:
        // Digits and semicolons before the letter are swallowed: ESC "[1;5C" gives one blank.
        if (std::isalpha(key)) {
            term.key_sequence = KeySequence::None;
            if (key == 'D') return term.backspace_char;
            if (key == 'C') return ' ';
            return std::nullopt;
        }
        // A control key ends a sequence that never got its letter.
        if (key < 32) {
            term.key_sequence = KeySequence::None;
            return key;
        }
        return std::nullopt;
    }
    return key;
}

void time_out(Node& node, int idle_seconds) {
    put_text(node, "\r\n");
    put_line(node, format_text("Time Out-No Activity for %d seconds-Disconnect", idle_seconds));
    // The message has to leave the output buffer before the line is dropped, and the caller's data
    // is saved while the call still stands.
    flush_output(node);
    node.hooks.save_caller(node, true);
    disconnect_caller(node);
}

}  // namespace

bool quit_word_typed(std::array<std::uint8_t, 6>& recent_keys, std::uint8_t key) {
    // The oldest key moves to the back, where the new one overwrites it: "X//QUI" followed by "t"
    // becomes "//QUIT".
    std::rotate(recent_keys.begin(), recent_keys.begin() + 1, recent_keys.end());
    recent_keys.back() = static_cast<std::uint8_t>(std::toupper(key));
    return std::memcmp(recent_keys.data(), "//QUIT", 6) == 0;
}

void wait_for_input(Node& node, std::int64_t deadline_ms) {
    std::array<pollfd, 2> fds{};
    // Only descriptors that exist are packed to the front; with none the wait simply runs to the
    // deadline.
    std::size_t count = 0;
    if (!node.call.local_session) {
        if (int fd = serial::com_poll_fd(node); fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    }
    if (int fd = console::console_input_fd(node); fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    // The console may substitute a deadline of its own, so a return from here does not prove that
    // the requested time has come; wait_key reads the clock again.
    deadline_ms = console::console_next_deadline_ms(node, deadline_ms);
    node.clock.wait(std::span(fds.data(), count), deadline_ms);
}

namespace {

bool chat_quit_typed(ChatScreen& chat, std::uint8_t key) { return quit_word_typed(chat.recent_keys, key); }

// Line: a plain line. Answer: inside ask, where a blank near the end is an ordinary character.
// Text: message text, which ends at a blank near the end like a line, and which, like an answer,
// leaves the line break after a wrap to its caller.
enum class LineMode { Line, Answer, Text };

// Two limits apply separately: maximum bounds the buffer, while column follows the screen position
// and decides where the line ends. They differ when a prompt stands before the answer.
std::string edit_line(Node& node, Echo echo, std::size_t maximum, int column, LineMode mode, std::string buffer = {}) {
    TerminalState& term = node.term;
    const bool from_ask = mode == LineMode::Answer;
    term.wrapped = false;
    // When the hook reports true the line ends before a key is read, and the starting text is
    // returned unchanged.
    if (node.hooks.poll_chat_request(node)) return buffer;
    for (;;) {
        std::uint8_t key = get_key(node, KeyMode::Wait);
        // The window sees each key before it is edited, so a backspace counts as a key typed.
        // Clearing the window afterwards keeps old keys from helping to spell the word in the next
        // chat.
        if (node.console.chat_mode && chat_quit_typed(node.chat_screen, key)) {
            if (buffer.size() < maximum) buffer.push_back(static_cast<char>(key));
            echo_char(node, key);
            node.chat_screen.recent_keys.fill(0);
            node.console.chat_mode = false;
            return buffer;
        }
        if (key == term.enter_char) break;
        if (key == term.backspace_char) {
            // With an empty buffer a backspace does nothing, which protects the prompt in front of
            // the answer.
            if (!buffer.empty()) {
                buffer.pop_back();
                --column;
                if (echo != Echo::None) {
                    echo_char(node, term.backspace_char);
                    echo_char(node, ' ');
                    echo_char(node, term.backspace_char);
                }
            }
            continue;
        }
        if (key == kTab) {
            // Tab stops count from the start of the buffer, not the screen: 3 characters are
            // filled to 8, and 8 to 16, but not past maximum.
            std::size_t stop = std::min((buffer.size() / 8 + 1) * 8, maximum);
            while (buffer.size() < stop) {
                buffer.push_back(' ');
                ++column;
                if (echo == Echo::Text) echo_char(node, ' ');
            }
            continue;
        }
        if (key < 32 || key > 127) continue;
        // The blank that ends the line is not stored, and wrapped stays false, so the line break
        // below is sent.
        if (key == ' ' && column >= kWordWrapColumn && !from_ask) break;
        if (buffer.size() >= maximum) {
            echo_char(node, kBell);
            continue;
        }
        buffer.push_back(static_cast<char>(key));
        ++column;
        if (echo == Echo::Text) echo_char(node, key);
        if (echo == Echo::Dots) echo_char(node, '.');
        // Tested after the character is stored, so a line begun at column 0 holds 79 characters.
        if (column >= kLineEndColumn) {
            term.wrapped = true;
            break;
        }
    }
    // After a wrap, an answer or message line leaves the cursor behind its last word, so the
    // reader can rub that word out before it sends the break.
    if (!(term.wrapped && mode != LineMode::Line)) echo_text(node, "\r\n");
    return buffer;
}

}  // namespace

namespace {

// Whether wait_key hands the sysop's extended keys to its caller or passes over them.
enum class Extended { Skip, Return };

// The wait behind get_key and get_screen_key: the sysop's keyboard first, then the line, with
// the idle bell and the time-out. Nullopt only in no-wait mode with nothing waiting.
std::optional<std::uint16_t> wait_key(Node& node, KeyMode mode, Extended extended, int minimum_idle_seconds,
                                      bool& timed_out) {
    TerminalState& term = node.term;
    // Buffered output, such as the prompt, must be on the screen before the wait begins.
    flush_output(node);
    // A short prompt after this wait does not look for listing keys, so what the caller types
    // ahead of it is kept; a long listing looks once its first piece is out.
    term.key_check_countdown = static_cast<int>(kLineChunk);

    int idle_seconds = node.config.max_idle_seconds < 1 ? 90 : node.config.max_idle_seconds;
    idle_seconds = std::max(idle_seconds, minimum_idle_seconds);
    const std::int64_t start = node.clock.monotonic_ms();
    // The bell comes 30 seconds before the end: with the default of 90 it rings at 60. A limit
    // under 30 puts this time in the past, and the bell rings on the first pass that finds no key.
    const std::int64_t bell_at = start + (static_cast<std::int64_t>(idle_seconds) - 30) * 1000;
    const std::int64_t time_out_at = start + static_cast<std::int64_t>(idle_seconds) * 1000;
    bool bell_sent = false;

    for (;;) {
        std::optional<std::uint8_t> key;
        KeySource source = KeySource::Caller;
        console::console_poll(node);
        if (auto local = console::console_take_key(node)) {
            // Extended keys (low byte 0) are the sysop's hot keys: the console acts on them,
            // unless a full-screen view asked for them.
            if ((*local & 0xFF) == 0) {
                if (extended == Extended::Return && (*local >> 8) != 0) return *local;
                continue;
            }
            key = static_cast<std::uint8_t>(*local & 0xFF);
            source = KeySource::Sysop;
        } else if (std::uint8_t byte = 0; !node.call.local_session && serial::com_receive_byte(node, byte)) {
            key = byte;
        }
        // The half is chosen before the key is returned, so that its echo lands on the side of
        // whoever typed it.
        if (key && node.chat_screen.split) select_chat_half(node, source == KeySource::Sysop ? ChatHalf::Sysop : ChatHalf::Caller);
        if (key && !term.raw_input) key = decode_cursor_keys(term, *key);
        if (key && term.force_upper) key = static_cast<std::uint8_t>(std::toupper(*key));
        // This applies even when no key was found, so a lost call yields Enter at once in every
        // mode, no-wait included.
        if (!caller_connected(node)) key = term.enter_char;
        if (key && accepted(term, *key)) return *key;
        if (key) continue;   // swallowed or refused: more may be waiting
        // Returning here keeps a no-wait look from ringing the bell or timing out.
        if (mode == KeyMode::NoWait) return std::nullopt;

        std::int64_t now = node.clock.monotonic_ms();
        if (!bell_sent && now >= bell_at) {
            echo_char(node, kBell);
            flush_output(node);
            bell_sent = true;
        }
        // A caller at kSysopLevel still gets the bell but is not disconnected for being idle.
        bool times_out = node.call.caller_level != kSysopLevel;
        if (times_out && now >= time_out_at) {
            time_out(node, idle_seconds);
            // Tells get_screen_key why the wait ended; the next turn's connection test then
            // supplies the Enter that leaves the loop.
            timed_out = true;
            continue;
        }
        // Sleeps until the nearest event. With a limit of 90 and 59.5 seconds gone, that is the
        // bell at 60, not the carrier check at 60.5.
        std::int64_t deadline = now + kCarrierCheckMs;
        if (!bell_sent) deadline = std::min(deadline, bell_at);
        if (times_out) deadline = std::min(deadline, time_out_at);
        wait_for_input(node, deadline);
    }
}

}  // namespace

std::uint8_t get_key(Node& node, KeyMode mode) {
    TerminalState& term = node.term;
    bool timed_out = false;
    auto key = wait_key(node, mode, Extended::Skip, 0, timed_out);
    if (!key) return 0;
    // Extended::Skip keeps codes with a high byte out, so the narrowing loses nothing.
    auto result = static_cast<std::uint8_t>(*key);
    if (result == kDelete && !term.raw_input) result = term.backspace_char;
    // Only backspace and printable keys are echoed; Enter and Tab are left to the code that asked.
    if (mode == KeyMode::WaitEcho) {
        if (result == term.backspace_char) {
            echo_char(node, term.backspace_char);
            echo_char(node, ' ');
            echo_char(node, term.backspace_char);
        } else if (result >= 32 && result < 127) {
            echo_char(node, result);
        }
    }
    return result;
}

ScreenKey get_screen_key(Node& node, KeyMode mode, int minimum_idle_seconds) {
    TerminalState& term = node.term;
    ScreenKey result;
    if (!caller_connected(node)) {
        result.status = ScreenKeyStatus::Gone;
        return result;
    }
    // Both switches are saved and put back after the wait, because a view may already run with
    // either of them on.
    bool raw = term.raw_input;
    bool extended_wanted = node.console.extended_keys_wanted;
    term.raw_input = true;
    node.console.extended_keys_wanted = true;
    bool timed_out = false;
    auto key = wait_key(node, mode, Extended::Return, minimum_idle_seconds, timed_out);
    term.raw_input = raw;
    node.console.extended_keys_wanted = extended_wanted;
    // Tested first, since a time-out also ends the call and would otherwise be reported as Gone.
    // In both cases the Enter from wait_key is discarded.
    if (timed_out) {
        result.status = ScreenKeyStatus::TimedOut;
    } else if (!caller_connected(node)) {
        result.status = ScreenKeyStatus::Gone;
    } else if (key) {
        result.status = ScreenKeyStatus::Key;
        result.code = *key;
    }
    return result;
}

std::string read_line(Node& node, Echo echo, std::size_t maximum) {
    return edit_line(node, echo, maximum, 0, LineMode::Line);
}

std::string read_answer_line(Node& node, Echo echo, std::size_t maximum, int column) {
    return edit_line(node, echo, maximum, column, LineMode::Answer);
}

std::string read_text_line(Node& node, std::size_t maximum, std::string start) {
    if (start.size() > maximum) start.resize(maximum);
    // Read before start is moved from. The text on the screen starts at column 0, so its length is
    // the cursor's column.
    const int column = static_cast<int>(start.size());
    return edit_line(node, Echo::Text, maximum, column, LineMode::Text, std::move(start));
}

bool wait_modem_char(Node& node) {
    if (!caller_connected(node) || node.call.local_session) return false;
    if (serial::com_input_waiting(node)) return true;
    if (!node.term.transfer_pacing) return false;
    int fd = serial::com_poll_fd(node);
    if (fd < 0) return false;
    pollfd watch{fd, POLLIN, 0};
    node.clock.wait(std::span(&watch, 1), node.clock.monotonic_ms() + 500);
    // The wait may end by time or by a lost carrier, so both conditions are looked at again.
    return caller_connected(node) && serial::com_input_waiting(node);
}

void busy_wait(Node& node, int turns) {
    if (turns <= 0) return;
    // 10,000 turns become 20 ms; 300 would divide to 0 and are raised to 1 ms.
    node.clock.sleep_ms(std::max(1, turns / 500));
}

}  // namespace zq::io
