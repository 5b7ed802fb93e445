/*
 * Carries text from the program to the caller's line, the local mirror, the capture log and the
 * printer. Text passes from put_text through put_char, which looks for listing keys, to emit,
 * which hands each byte to the outputs; the echo functions enter at emit and so skip the key
 * check. Line bytes gather in term.line_output until a piece is full or flush_output is called.
 * Once output_suppressed is set, put_char and echo_char drop what they get until
 * clear_output_abort resets it. The chat functions at the end swap windows on the same mirror.
 */
#include "io/caller_output.h"

#include <cctype>
#include <string>

#include "io/caller_input.h"
#include "node/capture_log.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/node.h"
#include "node/event_log.h"

namespace zq::io {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kCtrlS = 19;

platform::TextWindow half_window(ChatHalf half) {
    platform::TextWindow window = platform::AnsiMirror::caller_area();
    if (half == ChatHalf::Caller) {
        window.top = 0;
        window.bottom = 8;
    } else {
        window.top = 10;
        window.bottom = 18;
    }
    // The cursor starts at the half's top left, so the first switch to the sysop's half lands on
    // row 10.
    window.row = window.top;
    window.column = window.left;
    return window;
}

void send_to_line(Node& node, std::uint8_t character) {
    TerminalState& term = node.term;
    if (node.call.local_session) return;
    // Callers without line feeds get none; the local screen still breaks the line.
    if (character == '\n' && term.line_feeds == 0) return;
    if (!caller_connected(node)) return;
    term.line_output.push_back(static_cast<char>(character));
    if (term.line_output.size() >= kLineChunk) {
        flush_output(node);
        // With the countdown at 0 the next abortable put_char takes it to -1 and looks for keys,
        // so a check follows each full piece.
        term.key_check_countdown = 0;
    }
}

void emit(Node& node, std::uint8_t character) {
    TerminalState& term = node.term;
    send_to_line(node, character);
    // The bell goes to the line, the capture and the printer, but is kept from the mirror.
    if (character != kBell) term.mirror.feed(static_cast<char>(character));
    if (term.capture.active()) capture_byte(node, character);
    if (node.console.printer_on) {
        int printer = node.config.printer_number;
        // The number itself is the index into lpt, so slot 0 is not used here, and 0 or a number
        // past the table prints nothing.
        if (printer >= 1 && printer < static_cast<int>(node.host.lpt.size()))
            term.printer.print(node.host.lpt[static_cast<std::size_t>(printer)], character);
    }
}

// A key typed while output runs, taken without waiting: the sysop's first, then the caller's.
std::optional<std::uint8_t> key_typed_now(Node& node) {
    console::console_poll(node);
    while (auto local = console::console_take_key(node)) {
        // Extended keys are the sysop's hot keys, acted on by the console.
        if ((*local & 0xFF) != 0) return static_cast<std::uint8_t>(*local & 0xFF);
    }
    std::uint8_t byte = 0;
    if (!node.call.local_session && serial::com_receive_byte(node, byte)) return byte;
    return std::nullopt;
}

// Ctrl-S holds the output until the next key; Ctrl-C and Ctrl-K abort it; other keys typed
// during output are dropped.
void check_listing_keys(Node& node) {
    TerminalState& term = node.term;
    auto key = key_typed_now(node);
    if (!key) return;
    if (*key == kCtrlS) {
        bool raw = term.raw_input;
        term.raw_input = true;
        // The key that ends the hold is tested below as well: Ctrl-S then Ctrl-C aborts, while
        // another key resumes the output and is dropped.
        key = get_key(node, KeyMode::Wait);
        term.raw_input = raw;
    }
    if (*key == kCtrlC || *key == kCtrlK) {
        term.output_abortable = false;
        emit(node, '\r');
        emit(node, '\n');
        // output_aborted marks a stop by key; an "N" at the pager sets output_suppressed alone.
        // The line break above goes out first, through emit, so it cannot start another key check.
        term.output_aborted = true;
        term.output_suppressed = true;
        term.output_abortable = true;
    }
}

}  // namespace

bool caller_connected(Node& node) {
    core::CallState& call = node.call;
    // The port is asked only while call.carrier is still set, so one loss is logged once.
    if (call.carrier && !call.local_session && !serial::com_carrier(node)) {
        call.carrier = false;
        core::log_event(node, "carrier lost");
    }
    return call.connected();
}

std::uint8_t displayable(const TerminalState& term, std::uint8_t character) {
    return term.plain_characters && character > 127 ? '!' : character;
}

void put_char(Node& node, std::uint8_t character) {
    TerminalState& term = node.term;
    if (term.output_suppressed) return;
    // The decrement stands last, so the countdown moves only while the output may be aborted. From
    // 0 it goes to -1, keys are checked and it restarts at 1024. In a local session no line piece
    // resets it, so the next check comes 1025 characters later.
    if (term.output_abortable && !term.no_abort && !term.key_text_feeding && --term.key_check_countdown < 0) {
        term.key_check_countdown = static_cast<int>(kLineChunk);
        check_listing_keys(node);
        // The check may just have aborted the output, and then this character must not appear
        // after the line break.
        if (term.output_suppressed) return;
    }
    emit(node, character);
}

void put_text(Node& node, std::string_view text) {
    if (!caller_connected(node)) return;
    bool upper = node.term.force_upper;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        // The unsigned byte keeps toupper within its valid range for characters above 127.
        put_char(node, upper ? static_cast<std::uint8_t>(std::toupper(byte)) : byte);
    }
}

void put_line(Node& node, std::string_view text) {
    put_text(node, text);
    put_text(node, "\r\n");
}

void new_line(Node& node) { put_line_paged(node, ""); }

void put_line_paged(Node& node, std::string_view text) {
    TerminalState& term = node.term;
    // A listing the caller stopped neither shows lines nor asks invisible questions.
    if (term.output_suppressed) return;
    put_line(node, text);
    ++term.page_line_count;
    // Two rows are held back: a 24-line screen asks after 22 lines. A screen length of 0 gives -2,
    // which is raised to 1, so the pager then asks after each line.
    int limit = node.call.local_session ? 18 : term.screen_length - 2;
    if (limit < 1) limit = 1;
    if (term.page_line_count >= limit && caller_connected(node)) page_prompt(node);
}

void page_prompt(Node& node) {
    TerminalState& term = node.term;
    // Reset before asking, so each answer but "C" starts a fresh page from 0.
    term.page_line_count = 0;
    put_text(node, kContinuePrompt);
    int key = std::toupper(get_key(node, KeyMode::Wait));
    // The prompt must be erased before an "N" sets output_suppressed, because the erasing goes
    // through echo_char, which would then drop it.
    erase_prompt(node, kContinuePrompt.size());
    if (key == 'C') {
        // The count has to climb back from -10000: with a limit of 22 the question returns after
        // 10022 more lines.
        term.page_line_count = -10000;
    } else if (key == 'N' && !term.no_abort) {
        term.output_suppressed = true;
    }
}

void erase_prompt(Node& node, std::size_t length, std::size_t extra) {
    TerminalState& term = node.term;
    if (term.ansi_on && term.line_feeds != 0) {
        // This wipes the whole row, including text in front of the prompt, so length and extra
        // play no part.
        echo_text(node, "\r\x1b[K");
        return;
    }
    rub_out(node, length + extra);
}

void rub_out(Node& node, std::size_t count) {
    // Each character costs three bytes: the 33 characters of kContinuePrompt take 99.
    for (std::size_t i = 0; i < count; ++i) {
        echo_char(node, node.term.backspace_char);
        echo_char(node, ' ');
        echo_char(node, node.term.backspace_char);
    }
}

std::string_view colour_text(const core::BbsConfig& config, int code) {
    switch (code) {
    case kColourBulletin: return config.ansi_bulletin_colour;
    case kColourListing1: return config.ansi_dir_colour[0];
    case kColourListing2: return config.ansi_dir_colour[1];
    case kColourListing3: return config.ansi_dir_colour[2];
    case kColourMail: return config.ansi_mail_colour;
    case kColourFile: return config.ansi_file_colour;
    case kColourMenu: return config.ansi_menu_colour;
    // kColourReset and unknown codes end here, so a reset sends ESC "[0;37;40m".
    default: return "0;37;40";
    }
}

void set_colour(Node& node, int code) {
    TerminalState& term = node.term;
    // Without ANSI only the reset goes on, and it then reaches the mirror alone.
    if (!term.ansi_on && code != kColourReset) return;
    // The configured texts are at most 16 characters; a longer one is cut, not trusted.
    std::string sequence = "\x1b[";
    sequence += colour_text(node.config, code).substr(0, 16);
    sequence += 'm';
    if (term.ansi_on && caller_connected(node)) {
        // Going through put_char keeps colours in step with the text: a suppressed listing changes
        // neither.
        for (char c : sequence) put_char(node, static_cast<std::uint8_t>(c));
    } else {
        term.mirror.feed(sequence);
    }
}

void clear_screen(Node& node) {
    TerminalState& term = node.term;
    if (!term.ansi_on) return;
    if (!node.call.local_session && caller_connected(node)) {
        // The sequence skips emit, so neither the capture nor the printer gets it; the mirror is
        // fed separately below. The flush makes the pause come after the bytes were handed over,
        // not before.
        for (char c : std::string_view("\x1b[2J")) send_to_line(node, static_cast<std::uint8_t>(c));
        flush_output(node);
        // Old terminals need a moment after clearing before the next text.
        node.clock.sleep_ms(10);
    }
    term.mirror.feed("\x1b[2J");
}

void flush_output(Node& node) {
    TerminalState& term = node.term;
    if (!term.line_output.empty()) {
        std::string piece;
        // The buffer is emptied before the connection is tested, so bytes collected for a caller
        // who has gone are dropped, not kept for later.
        piece.swap(term.line_output);
        if (!node.call.local_session && caller_connected(node)) {
            serial::com_send(node, std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
            serial::com_drain_output(node);
        }
    }
    // The copies are flushed even when no line output was waiting, as in a local session.
    if (term.capture.active()) capture_flush(node);
    term.printer.flush();
}

void echo_char(Node& node, std::uint8_t character) {
    if (node.term.output_suppressed) return;
    emit(node, character);
}

void echo_text(Node& node, std::string_view text) {
    for (char c : text) echo_char(node, static_cast<std::uint8_t>(c));
}

void send_to_caller_only(Node& node, std::string_view text) {
    if (node.term.output_suppressed) return;
    for (char c : text) send_to_line(node, static_cast<std::uint8_t>(c));
}

void clear_output_abort(Node& node) {
    // The page count is left alone, so a "continuous" answer outlasts this call.
    node.term.output_aborted = false;
    node.term.output_suppressed = false;
}

void begin_split_screen(Node& node) {
    ChatScreen& chat = node.chat_screen;
    // A second call must not run on, or it would reset both halves' saved cursors.
    if (chat.split) return;
    chat.split = true;
    chat.half = ChatHalf::Caller;
    // While split, the mirror holds the active half and other_half the resting one, each with its
    // own cursor.
    chat.other_half = half_window(ChatHalf::Sysop);
    platform::TextWindow caller = half_window(ChatHalf::Caller);
    node.term.mirror.set_window(caller);
    node.term.mirror.move_cursor(caller.top, caller.left);
}

void end_split_screen(Node& node) {
    ChatScreen& chat = node.chat_screen;
    if (!chat.split) return;
    chat.split = false;
    node.term.mirror.set_window(platform::AnsiMirror::caller_area());
}

void select_chat_half(Node& node, ChatHalf half) {
    ChatScreen& chat = node.chat_screen;
    if (!chat.split || chat.half == half) return;
    platform::AnsiMirror& mirror = node.term.mirror;
    // Read before set_window replaces it, since this copy carries the position where the half
    // stopped. Selecting the active half again returns above; swapping then would bring in the
    // wrong window.
    platform::TextWindow leaving = mirror.window();
    platform::TextWindow entering = chat.other_half;
    mirror.set_window(entering);
    mirror.move_cursor(entering.row, entering.column);
    chat.other_half = leaving;
    chat.half = half;
}

}  // namespace zq::io
