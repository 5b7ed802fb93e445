/*
 * Runs the time between two calls in rounds: a round clears the last call's state, takes up a call
 * that left for a door, resets the modem and idles until something ends the wait. A round that
 * yields no call is started again from the top. Between passes the idle loop sleeps until its next
 * deadline or until input comes. run.command_line_rate steers the path: 0 waits for the modem,
 * 9999 leads to a local logon, another value means a call that is already there.
 */
#include "core/wait_for_call.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bulletins/call_stats.h"
#include "bulletins/caller_settings.h"
#include "core/answer.h"
#include "core/call_records.h"
#include "core/door_resume.h"
#include "core/line_wait.h"
#include "core/logoff.h"
#include "core/modem_control.h"
#include "core/repack.h"
#include "core/timed_event.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/event_log.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/key_decoder.h"

namespace zq::core {

namespace {

constexpr std::uint8_t kIdleAttribute = 0x07;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kModemTextQuietMs = 1000;   // a modem line that stops half way is taken as it is
constexpr std::size_t kMaxModemText = 79;
constexpr std::size_t kMaxDoorFile = 4096;
constexpr std::uint16_t kLocalLogonRate = 9999;
constexpr int kRedrawEveryMinutes = 10;
constexpr int kBannerColumns = 51;   // row 0 up to the recent callers' title
constexpr std::int64_t kSysopCallMs = 90'000;
constexpr std::int64_t kBellEveryMs = 1000;

void show(Node& node, int row, int column, std::string_view text) {
    node.screen.write_text(row, column, text, kIdleAttribute);
}

bool has_command_line_rate(const Node& node) { return node.run.command_line_rate != 0; }

// Stores the carrier in call.carrier as a side effect; idle_loop's choice of result at its end
// relies on that value being fresh.
bool caller_on_line(Node& node) {
    node.call.carrier = serial::com_carrier(node);
    return node.call.connected();
}

// A clean call state for the next caller.
void prepare(Node& node) {
    node.call.caller_name = "System Available";
    node.term.ansi_on = false;
    node.term.plain_characters = false;
    node.call.local_session = false;
    node.call.resumed_call = false;
    io::set_colour(node, io::kColourReset);
    bulletins::set_port_rate(node, node.config.baud_index);
    node.session.call_start_text.clear();
    node.session.logoff_text.clear();
    node.term.stacked_input.clear();
    std::error_code ignored;
    std::filesystem::remove(chat_file_path(node), ignored);
    if (node.run.command_line_rate == kLocalLogonRate) node.console.keyboard_on = true;
    if (has_command_line_rate(node)) node.call.caller_name.clear();
}

// Reads at most 4096 bytes and drops the rest. An empty file gives an empty string, while a file
// that cannot be opened gives no value.
std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text(kMaxDoorFile, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

// A call that left for a door comes back. Returns the graphics letter of the drop file.
char resume_from_door_file(Node& node) {
    std::string path = door_file_path(node);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;
    show(node, 10, 0, "Processing Previous DOORxx.SYS File");
    auto text = read_small_file(path);
    auto resume = text ? parse_door_file(*text) : std::nullopt;
    bool connected = serial::com_carrier(node);
    char graphics = 0;
    // A remote call is resumed just while its carrier holds; a local one has no carrier to lose.
    // The rate stored below makes idle_loop end at its first test, so the caller goes straight on.
    if (resume && (connected || resume->local_call)) {
        serial::com_set_line(node, resume->rate, 'N', 8, 1);
        node.run.command_line_rate = static_cast<std::uint16_t>(resume->rate);
        node.call.rate_index = resume->rate_index;
        node.call.caller_name = resume->caller_name;
        node.call.resumed_call = true;
        node.call.local_session = resume->local_call;
        graphics = resume->graphics;
    }
    // Under a front end a dead line leaves nothing to wait for. The drop file has to go before the
    // exit, as its mere presence makes the next start look for a returning call.
    if (node.config.front_end_mode && !connected && !(resume && resume->local_call)) {
        delete_drop_files(node);
        // The caller hung up in the door: the call still counts.
        if (resume) node.call.caller_name = resume->caller_name;
        record_call_end(node);
        exit_normal(node);
    }
    return graphics;
}

// Once due, the repack stays due until the hour is over, so repack_done is what keeps later passes
// from starting it again.
bool repack_now(Node& node) {
    if (has_command_line_rate(node) || node.wait.repack_done) return false;
    auto now = platform::calendar(node.clock.local_seconds());
    return repack_due(node.config.auto_repack_time, now.hour, now.minute);
}

// What one run of idle_loop remembers of the screen. minutes goes on counting while the screen is
// blanked; message_row has a meaning just then.
struct IdleScreen {
    bool blanked = false;
    int message_row = 0;
    int minutes = 0;
};

void show_idle_message(Node& node, int row) {
    show(node, row, 0, idle_message(node.config.board_name));
}

void show_waiting_banner(Node& node) {
    if (!has_command_line_rate(node)) show(node, 0, 0, kWaitingBanner);
}

// True when the status screen is due for its redraw.
bool minute_passed(Node& node, IdleScreen& idle) {
    ++idle.minutes;
    if (idle.blanked) {
        node.screen.fill(idle.message_row, 0, idle.message_row, 79, ' ', kIdleAttribute);
        // The message goes to rows 0, 2, 4 and so on to 24, then back to 0. Its old row is wiped
        // first, so one copy shows at a time.
        idle.message_row = idle.message_row >= 24 ? 0 : idle.message_row + 2;
        show_idle_message(node, idle.message_row);
        return false;
    }
    // 24 characters from column 55 end at column 78, inside the row.
    show(node, 24, 55, platform::date_text(node.clock.local_seconds()).substr(0, 24));
    return idle.minutes % kRedrawEveryMinutes == 0;
}

// The modem's text up to a line end, while no carrier comes and no key is pressed.
std::string collect_modem_text(Node& node, std::uint8_t first) {
    std::string text;
    // Characters past the 79th are read and dropped, so the tail of a long line does not turn up
    // as a message of its own.
    auto keep = [&text](std::uint8_t byte) {
        if (byte != '\r' && byte != '\n' && text.size() < kMaxModemText) text += static_cast<char>(byte);
    };
    keep(first);
    if ((first == '\r' || first == '\n') && !text.empty()) return text;
    std::int64_t quiet_until = node.clock.monotonic_ms() + kModemTextQuietMs;
    while (!serial::com_carrier(node) && node.console.local_keys.empty()) {
        std::uint8_t byte = 0;
        if (receive_line_byte(node, byte)) {
            if ((byte == '\r' || byte == '\n') && !text.empty()) break;
            keep(byte);
            // The quiet time starts anew with each byte: a slow line is read to its end, and a
            // full second of silence ends it.
            quiet_until = node.clock.monotonic_ms() + kModemTextQuietMs;
            continue;
        }
        if (node.clock.monotonic_ms() >= quiet_until) break;
        wait_for_input(node, quiet_until, WatchConsole::Yes);
        console::console_poll(node);
    }
    return text;
}

void start_local_logon(Node& node) {
    const std::string& off_hook = node.config.modem_off_hook_string;
    // Off hook, so that callers find the line busy while the sysop is on.
    if (!modem_string_disabled(off_hook)) serial::com_send_modem_string(node, off_hook + '\r', 60, 200);
    node.call.local_session = true;
}

void show_status_screen(Node& node) {
    node.hooks.show_waiting_screen(node);
    node.hooks.draw_status(node);
}

enum class IdleEnd { Caller, LocalLogon, Restart };

// While idle the console keys are this loop's to read (the hot keys included).
class IdleMark {
public:
    // The destructor clears the flag on whichever return idle_loop takes, so no path out of it has
    // to remember to.
    explicit IdleMark(Node& node) : node_(node) { node_.console.node_idle = true; }
    ~IdleMark() { node_.console.node_idle = false; }
    IdleMark(const IdleMark&) = delete;
    IdleMark& operator=(const IdleMark&) = delete;

private:
    Node& node_;
};

// The idle loop, until a caller is on line, the sysop logs on or terminal mode was left.
IdleEnd idle_loop(Node& node) {
    platform::Clock& clock = node.clock;
    IdleMark idle_mark(node);
    IdleScreen idle;
    std::int64_t last_activity = clock.monotonic_ms();
    std::int64_t next_minute = last_activity + kMinuteMs;
    // The waiting screen, but the banner keeps its place on row 0 (left of the recent callers'
    // title) until the screen is next drawn: at activity, or at its ten-minute redraw.
    show_status_screen(node);
    if (!has_command_line_rate(node)) {
        node.screen.fill(0, 0, 0, kBannerColumns - 1, ' ', kIdleAttribute);
        show_waiting_banner(node);
    }

    // caller_on_line stands first so that the carrier is read even when the rate ends the loop.
    // With 2400 no pass is made; with 9999 the loop is entered to start the local logon.
    while (!caller_on_line(node) &&
           (!has_command_line_rate(node) || node.run.command_line_rate == kLocalLogonRate)) {
        if (repack_now(node)) {
            // Marked before the run, so a repack that fails is not tried again by this loop.
            node.wait.repack_done = true;
            run_repack(node);
        }
        std::int64_t now = clock.monotonic_ms();
        if (now >= next_minute) {
            // Counted from now and not from the old deadline: after a repack of five minutes one
            // tick follows, not five in a row.
            next_minute = now + kMinuteMs;
            if (minute_passed(node, idle)) show_status_screen(node);
        }
        if (timed_event_due(node)) exit_auto(node);
        if (node.config.front_end_mode && !node.call.connected() && !node.run.local_session) {
            record_call_end(node);
            exit_normal(node);
        }
        // Widened before the multiplication, so a long delay in seconds cannot overflow. A delay
        // of 0 or less turns blanking off.
        const std::int64_t blank_ms = static_cast<std::int64_t>(node.config.screen_blank_delay) * 1000;
        if (blank_ms > 0 && !idle.blanked && now - last_activity >= blank_ms) {
            node.screen.clear(kIdleAttribute);
            idle.blanked = true;
            idle.message_row = 0;
            show_idle_message(node, 0);
        }

        console::console_poll(node);
        bool key_waiting = console::console_key_waiting(node);
        std::uint8_t first = 0;
        // Bytes are taken here just without a carrier; what follows the connection is left for the
        // steps after the loop.
        bool line_waiting = !serial::com_carrier(node) && receive_line_byte(node, first);
        // Line ends between the modem's messages are no text of their own.
        if (line_waiting && (first == '\r' || first == '\n')) continue;
        std::optional<std::uint16_t> key;
        if (key_waiting || line_waiting) {
            last_activity = clock.monotonic_ms();
            std::string text;
            if (line_waiting && !serial::com_carrier(node)) {
                // The pause gives the modem time to send the rest of its message. It is left out
                // when a key waits, so the console answers at once.
                if (!key_waiting) clock.sleep_ms(2000);
                text = collect_modem_text(node, first);
            }
            // Taken after the modem's text, since a key still queued is what makes
            // collect_modem_text stop early.
            key = console::console_take_key(node);
            idle.blanked = false;
            bulletins::read_stats(node);
            node.screen.clear(kIdleAttribute);
            show_status_screen(node);
            // The label takes 6 columns and the text up to 40, so from column 34 the line ends at
            // column 79, the last one.
            show(node, 2, 34, key ? std::string("KeyPress") : "Rcvd: " + text.substr(0, 40));
        }

        bool space = key && (*key & 0xFF) == ' ';
        // A sysop who asked to be next counts as a pressed space, even with the keyboard off. The
        // flag stays set here, because wait_once tests it after the loop and call_the_sysop clears
        // it.
        if (node.console.sysop_next) {
            node.console.keyboard_on = true;
            space = true;
        }
        if ((space || node.run.command_line_rate == kLocalLogonRate) && node.console.keyboard_on)
            start_local_logon(node);
        if (node.call.local_session) {
            // DTR stays down for the local logon; the next round in wait_once raises it again.
            serial::com_set_dtr(node, false);
            continue;
        }
        // A zero low byte marks a key without a character, with its scan code in the high byte:
        // 0x3B00 gives 0x3B.
        if (key && (*key & 0xFF) == 0 && (*key >> 8) != 0) {
            auto scan = static_cast<std::uint8_t>(*key >> 8);
            node.hooks.sysop_key(node, scan);
            // The carrier is read again after the hook: a caller who came on line meanwhile is
            // served and the restart is dropped.
            if (scan == platform::key::scan_of(platform::key::kAltT) && !caller_on_line(node)) {
                console::console_clear_screen(node);
                console::console_print(node, "\rBBS Restart\n");
                return IdleEnd::Restart;
            }
        }

        std::int64_t deadline = next_minute;
        // Sleeps until the nearer event. With the minute due in 40 s and blanking due in 15 s, it
        // wakes after 15.
        if (blank_ms > 0 && !idle.blanked) deadline = std::min(deadline, last_activity + blank_ms);
        // More keys or bytes may be queued already, so the next pass follows without a sleep.
        if (key_waiting || line_waiting) continue;
        wait_for_input(node, deadline, WatchConsole::Yes);
    }
    // The carrier wins: if a call came in while the sysop was logging on, it is handled as a
    // caller.
    return node.call.local_session && !node.call.carrier ? IdleEnd::LocalLogon : IdleEnd::Caller;
}

// The sysop asked to log on next: the console calls until someone comes to it (90 s at most).
void call_the_sysop(Node& node) {
    node.console.sysop_next = false;
    const std::int64_t deadline = node.clock.monotonic_ms() + kSysopCallMs;
    // Rings about once a second until console_poll reports someone. The min below keeps the last
    // wait from running past the deadline.
    while (!console::console_poll(node) && node.clock.monotonic_ms() < deadline) {
        console::console_print(node, "\a");
        wait_for_input(node, std::min(deadline, node.clock.monotonic_ms() + kBellEveryMs), WatchConsole::Yes);
    }
}

enum class Answered { Call, Again };

// One round of waiting. Again means that no call came of it and that the set-up from prepare on
// has to be repeated.
Answered wait_once(Node& node) {
    prepare(node);
    // Must come before delete_drop_files, which would remove the file it reads.
    char door_graphics = resume_from_door_file(node);

    delete_drop_files(node);
    reset_modem(node);
    show_waiting_banner(node);

    if (!has_command_line_rate(node)) io::busy_wait(node, 1000);
    serial::com_enable(node);
    serial::com_set_dtr(node, true);
    // Purged after the reset, so that leftover modem replies are not taken for new text by
    // idle_loop.
    serial::com_purge_input(node);
    node.com.incoming_call = false;
    if (node.comm_area) node.comm_area->clear_node(node.config.modem_port);
    node.chat.poll_running = false;
    node.user.record = {};
    node.user.level_on_file.reset();

    IdleEnd end = idle_loop(node);
    if (end == IdleEnd::Restart) return Answered::Again;
    bool local_logon = end == IdleEnd::LocalLogon;

    node.call.call_start = node.clock.local_seconds();
    node.session.call_start_text = platform::date_text(node.call.call_start);
    if (!local_logon) {
        // Here the rate is known from the command line or the drop file; otherwise it has to be
        // found from the modem's message or the caller's keys.
        if (node.call.resumed_call || node.config.front_end_mode) {
            node.call.rate_index = command_line_rate_index(node.run.command_line_rate);
            bulletins::set_port_rate(node, node.call.rate_index);
        } else if (node.config.auto_baud_detect) {
            read_connect_message(node);
        } else {
            detect_rate_by_keys(node);
        }
        io::busy_wait(node, 300);
        serial::com_purge_input(node);
        if (!caller_on_line(node)) {
            // Without this a lost call would leave its rate behind, and idle_loop would end at
            // once in the next round, too, instead of waiting.
            node.run.command_line_rate = 0;
            return Answered::Again;
        }
        io::new_line(node);
    }
    if (node.console.sysop_next) call_the_sysop(node);
    log_event(node, local_logon ? "local call" : "caller connected");
    greet_caller(node, local_logon, door_graphics);
    return Answered::Call;
}

}  // namespace

std::string idle_message(std::string_view board_name) {
    std::string text = std::string(board_name) + " Idle - Screen Off - [Enter] to Display";
    // Cut before the blanks are counted, or the unsigned subtraction below would wrap. The fixed
    // part has 39 characters, so a name of 10 makes 49 and gets 15 blanks in front.
    if (text.size() > 80) text.resize(80);
    return std::string((80 - text.size()) / 2, ' ') + text;
}

bool repack_due(std::int32_t repack_time, int hour, int minute) {
    // 0 or less means no repack, and times from 1200 on are refused.
    if (repack_time <= 0 || repack_time >= 1200) return false;
    // The hour equal and its minute reached: a time on the hour (0200) fires too.
    return hour == repack_time / 100 && minute >= repack_time % 100;
}

void wait_for_call(Node& node) {
    while (wait_once(node) == Answered::Again) {
    }
}

}  // namespace zq::core
