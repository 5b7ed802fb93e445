#include "io/text_display.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "io/caller_input.h"
#include "io/caller_output.h"
#include "node/node.h"

namespace zq::io {

namespace {

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kSoftReturn = 141;
constexpr std::string_view kPause = "//PAUSE";
constexpr std::string_view kClearScreen = "\x1b[2J";

// The letters that end an ANSI sequence in the sysop's files.
bool final_letter(std::uint8_t byte) {
    return byte != 0 && std::strchr("ABCDHJKRfhlmnpsu", byte) != nullptr;
}

std::uint8_t upper(std::uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

bool starts_with_nocase(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view word) {
    if (bytes.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (upper(bytes[at + i]) != static_cast<std::uint8_t>(word[i])) return false;
    }
    return true;
}

bool line_end(std::uint8_t byte) { return byte == '\r' || byte == '\n' || byte == kSoftReturn; }

// Echo-mail control lines: the area tag, the SEEN-BY lines and the kludge lines (^A).
bool echo_control_line(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] == 1 || starts_with_nocase(bytes, at, "AREA:") || starts_with_nocase(bytes, at, "SEEN-BY:");
}

}  // namespace

bool TextDisplay::stopped() {
    if (!finished_ && (node_.term.output_suppressed || !caller_connected(node_))) finished_ = true;
    return finished_;
}

std::size_t TextDisplay::show(std::span<const std::uint8_t> bytes, bool at_end) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (stopped()) return bytes.size();
        if (!at_end && bytes.size() - i < kLookahead) return i;
        std::uint8_t byte = bytes[i];
        if (sequence_state_ != Sequence::None) {
            if (sequence_byte(byte)) ++i;
            continue;
        }
        if (byte == kCtrlZ) {
            finished_ = true;
            return bytes.size();
        }
        if (source_ == TextSource::Message) {
            if (byte == 0) {
                ++i;
                continue;
            }
            if (after_carriage_return_ && byte == '\n') {
                after_carriage_return_ = false;
                ++i;
                continue;
            }
            if (at_line_start_ && !node_.run.show_echo_lines && echo_control_line(bytes, i)) {
                // The whole line goes, with its line end. A line cut by the end of the piece
                // goes on in the next one: the message text always comes as one piece.
                while (i < bytes.size() && !line_end(bytes[i])) ++i;
                if (i < bytes.size()) {
                    bool carriage_return = bytes[i] != '\n';
                    ++i;
                    if (carriage_return && i < bytes.size() && bytes[i] == '\n') ++i;
                }
                continue;
            }
        }
        after_carriage_return_ = false;
        if (byte == '/' && starts_with_nocase(bytes, i, kPause)) {
            i += kPause.size();
            put_text(node_, "\r\n");
            column_ = 0;
            at_line_start_ = true;
            if (!stopped()) pause_prompt();
            continue;
        }
        if (byte == kEscape) {
            due();
            sequence_state_ = Sequence::Escape;
            sequence_.assign(1, static_cast<char>(kEscape));
            ++i;
            continue;
        }
        character(byte);
        ++i;
    }
    return i;
}

void TextDisplay::finish() {
    if (sequence_state_ == Sequence::None) return;
    if (source_ == TextSource::SysopFile && !stopped()) {
        for (char c : sequence_) put_char(node_, static_cast<std::uint8_t>(c));
    }
    sequence_state_ = Sequence::None;
    sequence_.clear();
}

// One byte of an ANSI sequence; false when the byte is not part of it and must be shown as text.
bool TextDisplay::sequence_byte(std::uint8_t byte) {
    bool message = source_ == TextSource::Message;
    if (byte == kEscape) {
        // A new sequence begins before the last one ended (inside a string too: the caller's
        // terminal would start over there, so no sequence we pass on may hold an ESC).
        abandon_sequence();
        return false;
    }
    sequence_.push_back(static_cast<char>(byte));
    switch (sequence_state_) {
    case Sequence::None:
        break;
    case Sequence::Escape:
        if (byte == '[') {
            sequence_state_ = Sequence::Control;
        } else {
            sequence_state_ = Sequence::Other;
            if (final_letter(byte)) complete_sequence(byte);
        }
        break;
    case Sequence::Control:
        if (!message) {
            if (final_letter(byte)) complete_sequence(byte);
            break;
        }
        // Message text is parsed as the caller's terminal parses it, quoted strings included,
        // so that no keyboard reassignment ("p") can hide behind another letter.
        if (byte == '"' || byte == '\'') {
            quote_ = byte;
            sequence_state_ = Sequence::String;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            complete_sequence(byte);
        } else if (byte < 0x20 || byte > 0x7E) {
            sequence_.pop_back();
            abandon_sequence();
            return false;
        }
        break;
    case Sequence::String:
        if (byte == quote_) {
            sequence_state_ = Sequence::Control;
        } else if (byte < 0x20) {
            sequence_.pop_back();
            abandon_sequence();
            return false;
        }
        break;
    case Sequence::Other:
        if (final_letter(byte)) complete_sequence(byte);
        break;
    }
    if (sequence_state_ != Sequence::None && sequence_.size() > kMaxSequence) abandon_sequence();
    return true;
}

void TextDisplay::complete_sequence(std::uint8_t final_byte) {
    sequence_state_ = Sequence::None;
    if (sequence_ == kClearScreen) {
        clear_screen(node_);
        column_ = 0;
        at_line_start_ = true;
    } else if (source_ == TextSource::Message && final_byte == 'p') {
        // Keyboard reassignment: text from other callers must not redefine the reader's keys.
    } else {
        for (char c : sequence_) put_char(node_, static_cast<std::uint8_t>(c));
    }
    sequence_.clear();
}

// A sequence that never ended: the sysop's text goes out as it was; a message's is dropped
// with its ESC, so whatever follows reaches the caller as plain text.
void TextDisplay::abandon_sequence() {
    if (source_ == TextSource::SysopFile) {
        for (char c : sequence_) put_char(node_, static_cast<std::uint8_t>(c));
    }
    sequence_state_ = Sequence::None;
    sequence_.clear();
}

void TextDisplay::character(std::uint8_t byte) {
    const TerminalState& term = node_.term;
    if (byte == 255) byte = ' ';
    if (byte == kSoftReturn) byte = '\r';
    byte = displayable(term, byte);
    if (term.force_upper) byte = upper(byte);
    switch (byte) {
    case '\r':
        due();
        put_char(node_, '\r');
        column_ = 0;
        at_line_start_ = true;
        if (source_ == TextSource::Message) {
            put_char(node_, '\n');
            line_done();
            after_carriage_return_ = true;
        }
        return;
    case '\n':
        due();
        put_char(node_, '\n');
        line_done();
        at_line_start_ = true;
        return;
    case '\t':
        for (int blanks = 8 - column_ % 8; blanks > 0 && !stopped(); --blanks) visible(' ');
        return;
    case '\b':
        due();
        put_char(node_, byte);
        if (column_ > 0) --column_;
        return;
    case ':':
        if (column_ < 2) {
            listing_ = true;
            byte = ' ';
        }
        break;
    default:
        break;
    }
    if (byte < 32) {
        due();
        put_char(node_, byte);
        return;
    }
    visible(byte);
}

void TextDisplay::visible(std::uint8_t byte) {
    due();
    if (finished_) return;
    const TerminalState& term = node_.term;
    if (listing_ && term.ansi_on && term.listing_colour) {
        if (column_ == 0) set_colour(node_, kColourListing1);
        if (column_ == 16) set_colour(node_, kColourListing2);
        if (column_ == 23) set_colour(node_, kColourListing3);
    }
    put_char(node_, byte);
    ++column_;
    at_line_start_ = false;
}

// Before the next character goes out: the pager, once a screenful has been shown.
void TextDisplay::due() {
    int limit = node_.call.local_session ? 18 : node_.term.screen_length - 3;
    if (node_.term.page_line_count > limit && !stopped()) pause_prompt();
}

void TextDisplay::pause_prompt() {
    TerminalState& term = node_.term;
    std::string_view prompt = term.no_abort ? kEnterPrompt : kContinuePrompt;
    put_char(node_, term.backspace_char);
    put_text(node_, prompt);
    int key = std::toupper(get_key(node_, KeyMode::Wait));
    term.page_line_count = key == 'C' ? -30000 : 0;
    erase_prompt(node_, prompt.size(), 4);
    if (key == 'N' && !term.no_abort) {
        put_text(node_, "\r\n");
        term.output_suppressed = true;
        finished_ = true;
    }
}

void TextDisplay::line_done() { ++node_.term.page_line_count; }

}  // namespace zq::io
