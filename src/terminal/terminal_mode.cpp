/*
 * Connects the sysop's keyboard and screen to the modem line until a key ends terminal mode. Setup
 * opens the phone book, sets the line and loads the header; then one loop follows carrier, takes
 * the waiting keys and shows what the remote side sent, sleeping only after a pass that found
 * nothing to do. Characters go to the line, or into a typed line while the screen is split, and
 * keys without a character are looked up in a table of actions. The session carries the line
 * settings, the screen state and the phone book between these steps.
 */
#include "terminal/terminal_mode.h"

#include <array>
#include <cstdlib>
#include <string>

#include "core/line_wait.h"
#include "core/modem_control.h"
#include "io/capture_prompt.h"
#include "io/sysop_shell.h"
#include "node/capture_log.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/node.h"
#include "platform/ansi_mirror.h"
#include "platform/key_decoder.h"
#include "terminal/dialing_directory.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_transfer.h"
#include "terminal/terminal_view.h"

namespace zq::terminal {
namespace {

namespace key = platform::key;

// The longest sleep of an idle pass, and so about the longest time before a change of carrier is
// looked for.
constexpr std::int64_t kIdleTickMs = 1000;

enum class Action { Help, ModemParameters, Leave, Clear, Directory, Echo, LogFile, HangUp, Parameters,
                    Redial, Sound, Split, Shell, UserProgram, EndProgram, SendFile, ReceiveFile };

struct TerminalKey {
    std::uint16_t code;
    Action action;
};

// Ties key codes to actions. ALT-X and ALT-F10 both end the program. A new action needs an entry
// here and a case in the loop's switch.
constexpr std::array kTerminalKeys{
    TerminalKey{key::kAltW, Action::Split},           TerminalKey{key::kAltE, Action::Echo},
    TerminalKey{key::kAltR, Action::Redial},          TerminalKey{key::kAltP, Action::Parameters},
    TerminalKey{key::kAltA, Action::ModemParameters}, TerminalKey{key::kAltS, Action::Sound},
    TerminalKey{key::kAltD, Action::Directory},       TerminalKey{key::kAltF, Action::LogFile},
    TerminalKey{key::kAltH, Action::HangUp},          TerminalKey{key::kAltX, Action::EndProgram},
    TerminalKey{key::kAltC, Action::Clear},           TerminalKey{key::kAltB, Action::Leave},
    TerminalKey{key::kF1, Action::Help},              TerminalKey{key::kPageUp, Action::SendFile},
    TerminalKey{key::kPageDown, Action::ReceiveFile}, TerminalKey{key::kAltF1, Action::Shell},
    TerminalKey{key::kAltF2, Action::UserProgram},    TerminalKey{key::kAltF10, Action::EndProgram},
};

constexpr std::array<std::string_view, 17> kHelpLines{
    "F1      - This Screen",          "ALT-A   - Set Baud Rate",        "ALT-B   - Return to BBS",
    "ALT-C   - Clear Screen",         "ALT-D   - Display Dialing Dir",  "ALT-E   - Toggle Echo",
    "ALT-F   - Open a Log File",      "ALT-H   - Hangup Phone",         "ALT-P   - Setup Parameters",
    "ALT-R   - Redial Last Number",   "ALT-S   - Toggles Sound On/Off", "ALT-W   - Split Screen On/Off",
    "ALT-F1  - ZQ-Shell",             "ALT-F2  - Invoke User Program", "ALT-F10 - Exit Program",
    "PgDn    - Download a File",      "PgUp    - Upload a File",
};

// The last row belongs to the status line, so the typing area of the split screen ends one row
// above it.
constexpr int kStatusRow = platform::ScreenBuffer::kRows - 1;
constexpr int kSplitRow = 11;   // the divider between the remote side (above) and the typing (below)

// Sets only the top and bottom row; the columns keep the defaults of the window type.
platform::TextWindow rows(int top, int bottom) {
    platform::TextWindow window;
    window.top = top;
    window.bottom = bottom;
    return window;
}

void help(TerminalSession& session) {
    // The box grows with the help text: 17 lines give a bottom row of 22, with the closing hint on
    // box row 19, one blank row below the text.
    Box box(session.node, 1, 20, 3 + static_cast<int>(kHelpLines.size()) + 2, 59, "");
    for (std::size_t i = 0; i < kHelpLines.size(); ++i) box.text(static_cast<int>(i) + 1, kHelpLines[i]);
    box.text(static_cast<int>(kHelpLines.size()) + 2, "Hit a Key to Continue");
    next_key(session.node);
}

void hang_up(TerminalSession& session) {
    show(session.node, session.status(), "\r\nHangup Sequence...   ");
    // The present parity, data and stop bits are handed over with the request, so they must match
    // what the line was last set to.
    core::terminal_hang_up(session.node, session.line.parity, session.line.data_bits, session.line.stop_bits);
    show(session.node, session.status(), "Hangup Completed.\r\n");
    session.node.clock.sleep_ms(1000);
}

// The user's own shell, or /bin/sh when SHELL is unset or empty.
std::string shell_command() {
    const char* shell = std::getenv("SHELL");
    return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

// Split screen: the remote side scrolls in the upper window, the sysop's line is typed below.
struct SplitTyping {
    std::string line;
};

// Also serves ALT-C, which passes the present state to clear the screen and draw the same layout
// again. The divider is drawn after the clearing, and the mirror is then held to rows 0 to 10, so
// remote text scrolls above the divider and not through it.
void set_split(TerminalSession& session, bool on) {
    Node& node = session.node;
    session.split_screen = on;
    clear_window(node, session.status());
    if (on) {
        node.screen.fill(kSplitRow, 0, kSplitRow, platform::ScreenBuffer::kColumns - 1, 0xCD, 0x07);
        node.term.mirror.set_window(rows(0, kSplitRow - 1));
        node.term.mirror.move_cursor(0, 0);
    }
}

void send_typed_line(TerminalSession& session, SplitTyping& typing) {
    Node& node = session.node;
    // The line end is added only on sending, so it neither shows in the typing row nor counts
    // towards its length.
    typing.line += "\r\n";
    serial::com_send_modem_string(node, typing.line, 20, 20);
    typing.line.clear();
    // Moves the sent line up within the typing area, between divider and status line, and leaves
    // the bottom row free for the next one.
    node.screen.scroll_up(kSplitRow + 1, kStatusRow - 1, 0x07);
}

// Collects the line locally, and the remote side sees nothing of it until it is sent. That is why
// a backspace only shortens the buffer here. Control characters other than CR and backspace are
// ignored.
void typed_in_split(TerminalSession& session, SplitTyping& typing, std::uint8_t character) {
    Node& node = session.node;
    const int row = kStatusRow - 1;
    if (character == '\r') {
        send_typed_line(session, typing);
        return;
    }
    if (character == '\b') {
        if (!typing.line.empty()) typing.line.pop_back();
    } else if (character >= 0x20) {
        typing.line.push_back(static_cast<char>(character));
    }
    // The row is blanked and written anew for each key, so characters removed by a backspace don't
    // stay on the screen.
    node.screen.fill(row, 0, row, platform::ScreenBuffer::kColumns - 1, ' ', 0x07);
    node.screen.write_text(row, 0, typing.line, 0x07);
    // A full row goes out by itself: the 78th character sends the line with its CR and LF, as
    // Enter would.
    if (typing.line.size() >= 78) send_typed_line(session, typing);
}

void typed(TerminalSession& session, SplitTyping& typing, std::uint8_t character) {
    Node& node = session.node;
    if (session.split_screen) {
        typed_in_split(session, typing, character);
        return;
    }
    // Without the split each character is sent at once, and it is shown here only with echo on;
    // otherwise it appears when the remote side returns it.
    serial::com_send_byte(node, character);
    if (!session.echo) return;
    // A backspace alone only moves the cursor, so a blank is written over the character and the
    // cursor moved back again.
    if (character == '\b') show(node, session.status(), "\b \b");
    else show(node, session.status(), std::string(1, static_cast<char>(character)));
}

// Puts the screen back in order for both ways out of terminal mode. It doesn't hang up, so ALT-B
// returns to the board with the call still standing.
void leave(TerminalSession& session) {
    Node& node = session.node;
    session.split_screen = false;
    node.term.mirror.reset();
    node.term.mirror.set_window(platform::AnsiMirror::caller_area());
    node.console.terminal_mode = false;
    node.screen.clear(0x07);
}

// The remote side's bytes: on the screen through the model, and into the capture log when one is open.
void from_line(TerminalSession& session) {
    Node& node = session.node;
    std::array<std::uint8_t, 512> buffer{};
    // Reads until nothing is waiting, in pieces of up to 512 bytes; only the bytes received in
    // this round are passed on, not the rest of the buffer.
    for (std::size_t got; (got = serial::com_receive(node, buffer)) > 0;) {
        std::span<const std::uint8_t> bytes(buffer.data(), got);
        show_remote(node, session.status(), bytes);
        if (node.term.capture.active()) {
            for (std::uint8_t byte : bytes) io::capture_byte(node, byte);
            // Flushed after each piece, so the log keeps up with the screen.
            io::capture_flush(node);
        }
    }
}

}  // namespace

TerminalEnd terminal_mode(Node& node) {
    node.console.keyboard_on = true;
    enter_terminal_screen(node);

    bool created = false;
    auto book = PhoneBookFile::open(node, created);
    if (!book) {
        console::console_print(node, "\rCan't Open Phone Book...");
        node.clock.sleep_ms(1000);
        // There is no session yet to hand to leave(), so the mirror's window is put back here.
        node.term.mirror.set_window(platform::AnsiMirror::caller_area());
        return TerminalEnd::BackToBoard;
    }
    TerminalSession session(node, std::move(*book));
    // A configured rate of 0 or less falls back to 38400.
    const auto top_rate = static_cast<std::uint32_t>(node.config.max_baud_rate > 0 ? node.config.max_baud_rate : 38400);
    apply_line(session, LineSettings{top_rate, 'N', 8, 1});
    // A new book is still empty: the parameters box fills and writes the header, and the blank
    // page makes the page count 1, so the directory has a page to show.
    if (created) {
        show(node, session.status(), "\rCreating New Phone Book..");
        terminal_parameters(session, false);
        session.book.write_page(node, 0, formats::PhonePage{});
    }
    // Loads the header of an existing book. It has to come before the loop, which sends the init
    // string from it.
    session.book.read_header(node);
    session.page_index = 0;
    node.console.terminal_mode = true;
    clear_window(node, session.status());
    // A call that is already up is kept; only a line without carrier is hung up.
    if (!serial::com_carrier(node)) {
        show(node, session.status(), "Wait a sec...");
        core::hang_up(node, core::HangUpMode::Terminal);
    }

    SplitTyping typing;
    // Makes the loop take the no-carrier branch once at the start, although no carrier was lost.
    // It also holds back the clearing there, so the text shown so far stays.
    bool first_pass = true;
    for (;;) {
        const bool carrier = serial::com_carrier(node);
        bool busy = false;
        // The two branches act on changes only. While carrier stays as it was, online_shown
        // matches it and neither one runs.
        if (carrier && !session.online_shown) {
            session.online_shown = true;
            serial::com_enable(node);
            if (session.sound) console::console_print(node, "\a");
            io::terminal_status_line(node, session.status());
        } else if (!carrier && (session.online_shown || first_pass)) {
            session.online_shown = false;
            if (!first_pass) clear_window(node, session.status());
            serial::com_enable(node);
            // The flag is cleared below even when the init string is empty, so with the flag still
            // clear a later loss of carrier doesn't send the string again.
            if (session.init_pending && !session.book.header.init.empty()) {
                serial::com_send_modem_string(node, std::string(session.book.header.init.text()) + "\r", 50, 200);
            }
            session.init_pending = false;
            node.clock.sleep_ms(100);
            io::terminal_status_line(node, session.status());
        }
        first_pass = false;

        console::console_poll(node);
        // Takes all waiting keys before the line is read. An action that opens a box or starts a
        // transfer runs to its end in here, and the loop reads nothing from the line meanwhile.
        while (auto pressed = console::console_take_key(node)) {
            busy = true;
            const std::uint16_t code = *pressed;
            // A low byte other than 0 is a character to send; Alt, function and paging keys have 0
            // there and are looked up by their full code. Codes missing from the table are
            // dropped.
            if ((code & 0xFF) != 0) {
                typed(session, typing, static_cast<std::uint8_t>(code & 0xFF));
                continue;
            }
            const TerminalKey* found = nullptr;
            for (const TerminalKey& entry : kTerminalKeys) {
                if (entry.code == code) found = &entry;
            }
            if (found == nullptr) continue;
            switch (found->action) {
                case Action::Help: help(session); break;
                case Action::ModemParameters: modem_parameters(session); break;
                case Action::Leave: leave(session); return TerminalEnd::BackToBoard;
                case Action::Clear: set_split(session, session.split_screen); break;
                case Action::Directory: dialing_directory(session); break;
                case Action::Echo: session.echo = !session.echo; break;
                case Action::LogFile:
                    if (node.term.capture.active()) io::close_capture_log(node);
                    else io::open_capture_log(node, true);
                    break;
                case Action::HangUp: hang_up(session); break;
                case Action::Parameters: terminal_parameters(session, true); break;
                case Action::Redial: redial(session); break;
                case Action::Sound: session.sound = !session.sound; break;
                case Action::Split: set_split(session, !session.split_screen); break;
                case Action::Shell: io::sysop_shell(node, shell_command(), nullptr); break;
                case Action::UserProgram: io::sysop_shell(node, node.config.shell_program, nullptr); break;
                case Action::EndProgram:
                    // Hangs up before leave(), as its messages still need the terminal screen that
                    // leave() clears.
                    if (serial::com_carrier(node)) hang_up(session);
                    leave(session);
                    return TerminalEnd::EndProgram;
                case Action::SendFile: terminal_send_file(session); break;
                case Action::ReceiveFile: terminal_get_file(session); break;
            }
            // Drawn again after each action, since many of them change what the session reports,
            // such as echo, sound or the split.
            io::terminal_status_line(node, session.status());
        }
        if (serial::com_input_waiting(node)) {
            busy = true;
            from_line(session);
        }
        // Skipped after a busy pass, so further keys and bytes are handled without a pause.
        if (!busy) core::wait_for_input(node, node.clock.monotonic_ms() + kIdleTickMs, core::WatchConsole::Yes);
    }
}

}  // namespace zq::terminal
