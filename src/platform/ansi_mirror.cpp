/*
 * Turns a byte stream into cells, colours and cursor moves on the screen buffer. Each feed
 * overload hands its bytes one at a time to put_byte, a state machine that sends plain text to
 * control and print, or gathers an escape sequence until its final byte reaches dispatch. The
 * parser state lives in the object, so a sequence may be split over several feeds. Drawing is
 * bounded by window_, which holds both the limits and the text cursor; feed copies that cursor to
 * the screen once its bytes are done.
 */
#include "platform/ansi_mirror.h"

#include <algorithm>

namespace zq::platform {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kCancel = 0x18;
constexpr std::uint8_t kSubstitute = 0x1A;
constexpr std::uint8_t kBell = 0x07;

// SGR colour numbers are red-green-blue bit order; the PC attribute is blue-green-red.
constexpr std::array<std::uint8_t, 8> kAnsiToPc{0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TextWindow AnsiMirror::caller_area() {
    TextWindow area;
    area.top = 0;
    area.bottom = 18;
    area.left = 0;
    area.right = ScreenBuffer::kColumns - 1;
    return area;
}

// The saved position starts at the window's first cursor position, so a restore (ESC [ u) that
// comes before any save (ESC [ s) has a defined target. The screen is held by reference and must
// outlive the mirror.
AnsiMirror::AnsiMirror(ScreenBuffer& screen, TextWindow window) : screen_(screen), window_(window) {
    window_.normalise();
    saved_row_ = window_.row;
    saved_column_ = window_.column;
}

void AnsiMirror::feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) put_byte(byte);
    screen_.set_cursor(window_.row, window_.column);
}

void AnsiMirror::feed(std::string_view text) {
    for (char byte : text) put_byte(static_cast<std::uint8_t>(byte));
    screen_.set_cursor(window_.row, window_.column);
}

void AnsiMirror::feed(char byte) {
    put_byte(static_cast<std::uint8_t>(byte));
    screen_.set_cursor(window_.row, window_.column);
}

// The row and column inside the argument are ignored: the current cursor is carried over, then
// normalise() fits it to the new limits. The position saved by ESC [ s is left alone and is fitted
// only when it is restored.
void AnsiMirror::set_window(TextWindow window) {
    int row = window_.row;
    int column = window_.column;
    window_ = window;
    window_.row = row;
    window_.column = column;
    window_.normalise();
    screen_.set_cursor(window_.row, window_.column);
}

// Clearing the flag makes an LF that follows count as a real line feed, since the cursor is no
// longer where the CR left it.
void AnsiMirror::move_cursor(int row, int column) {
    window_.row = row;
    window_.column = column;
    window_.normalise();
    after_carriage_return_ = false;
    screen_.set_cursor(window_.row, window_.column);
}

// Builds the PC attribute: foreground in bits 0-2, bold in bit 3, background in bits 4-6, blink in
// bit 7. Reverse swaps only the two colours, so bold and blink keep their bits. After ESC [
// 1;33;44 m the foreground is 6 and the background 1, which gives 0x1E.
std::uint8_t AnsiMirror::attribute() const {
    std::uint8_t foreground = reverse_ ? background_ : foreground_;
    std::uint8_t background = reverse_ ? foreground_ : background_;
    if (concealed_) foreground = background;
    return static_cast<std::uint8_t>(foreground | (bold_ ? 0x08 : 0) | (background << 4) | (blink_ ? 0x80 : 0));
}

// Splits a PC attribute into the separate fields. Reverse and concealed have no bit of their own,
// so they must be cleared for attribute() to return the same byte again.
void AnsiMirror::set_attribute(std::uint8_t attribute) {
    foreground_ = attribute & 0x07;
    bold_ = (attribute & 0x08) != 0;
    background_ = (attribute >> 4) & 0x07;
    blink_ = (attribute & 0x80) != 0;
    reverse_ = false;
    concealed_ = false;
}

// The window, its cursor, the saved position and the carriage return mode stay as they are.
void AnsiMirror::reset() {
    state_ = State::Ground;
    sequence_length_ = 0;
    parameter_count_ = 0;
    private_marker_ = false;
    after_carriage_return_ = false;
    set_attribute(kDefaultAttribute);
}

// The parameters_ array needs no clearing, because collect zeroes each slot as it begins it.
void AnsiMirror::begin_sequence() {
    state_ = State::Escape;
    sequence_length_ = 0;
    parameter_count_ = 0;
    private_marker_ = false;
}

void AnsiMirror::put_byte(std::uint8_t byte) {
    bool follows_carriage_return = after_carriage_return_;
    after_carriage_return_ = false;

    if (byte == kEscape) {
        begin_sequence();
        return;
    }
    // Must come before the general sequence handling, or a CR or LF inside the string would move
    // the cursor.
    if (state_ == State::ControlString) {
        if (byte == kBell || byte == kCancel || byte == kSubstitute || ++sequence_length_ > kMaxControlString)
            state_ = State::Ground;
        return;
    }
    if (state_ != State::Ground) {
        if (byte == kCancel || byte == kSubstitute) {
            state_ = State::Ground;
            return;
        }
        if (byte < 0x20) {
            // Controls act inside a sequence as terminals do; the sequence goes on after them.
            if (byte == '\n' && follows_carriage_return && carriage_return_ == CarriageReturn::NewLine) return;
            control(byte);
            return;
        }
        if (byte >= 0x80) {
            // Not part of any sequence: the sequence was broken, the byte is text.
            state_ = State::Ground;
            print(byte);
            return;
        }
        // The byte that breaks the limit is still handled below, now as Discard, so if it is a
        // final byte the sequence ends there and the next byte is text.
        if (++sequence_length_ > kMaxSequence) state_ = State::Discard;
    }

    switch (state_) {
    case State::Ground:
        if (byte == '\n' && follows_carriage_return && carriage_return_ == CarriageReturn::NewLine) return;
        // A control that control() refuses falls through to print, so byte 0x03 appears as its
        // glyph.
        if (byte < 0x20 && control(byte)) return;
        print(byte);
        return;
    case State::Escape:
        if (byte == '[') {
            state_ = State::Parameters;
        } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
            state_ = State::ControlString;
            sequence_length_ = 0;
        } else if (byte < 0x30) {
            state_ = State::Intermediate;
        } else {
            state_ = State::Ground;   // a two-byte sequence we do not act on
        }
        return;
    case State::Intermediate:
        if (byte >= 0x30) state_ = State::Ground;
        return;
    case State::Parameters:
        collect(byte);
        return;
    case State::Discard:
        if (byte >= 0x40 && byte <= 0x7E) state_ = State::Ground;
        return;
    case State::ControlString:   // taken above
        return;
    }
}

// Reached both from plain text and from the middle of a sequence. The return value matters only
// for plain text, where false means the byte is to be printed.
bool AnsiMirror::control(std::uint8_t byte) {
    switch (byte) {
    case '\r':
        window_.column = window_.left;
        if (carriage_return_ == CarriageReturn::NewLine) {
            line_feed();
            after_carriage_return_ = true;
        }
        return true;
    case '\n':
        line_feed();
        return true;
    case '\b':
        if (window_.column > window_.left) --window_.column;
        return true;
    case '\t':
        // Tab stops are every 8 columns counted from the window's left edge, not the screen's.
        // With left 0, column 10 goes to (10 / 8 + 1) * 8 = 16; the minimum stops the last tab at
        // the right edge.
        window_.column = std::min(window_.left + ((window_.column - window_.left) / 8 + 1) * 8, window_.right);
        return true;
    case 0x00:   // padding
    case 0x07:   // the bell sounds elsewhere, it is not shown
        return true;
    default:
        // The PC shows the other controls as glyphs; inside a sequence they are ignored.
        return state_ != State::Ground;
    }
}

// The cursor wraps as soon as the last column is filled, not when the next character arrives, so
// filling the bottom right cell scrolls the window at once.
void AnsiMirror::print(std::uint8_t byte) {
    screen_.put_cell(window_.row, window_.column, byte, attribute());
    if (window_.column < window_.right) {
        ++window_.column;
    } else {
        window_.column = window_.left;
        line_feed();
    }
}

// Keeps the column. On the bottom row the cursor stays put and the text moves up instead.
void AnsiMirror::line_feed() {
    if (window_.row < window_.bottom) {
        ++window_.row;
    } else {
        screen_.scroll_rect_up(window_.top, window_.left, window_.bottom, window_.right, kScrollAttribute);
    }
}

// Takes one byte after ESC [. Digits build the current parameter, and a semicolon closes it and
// begins the next at 0, so "5;" gives {5, 0} and ";5" gives {0, 5}.
void AnsiMirror::collect(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        if (parameter_count_ == 0) {
            parameter_count_ = 1;
            parameters_[0] = 0;
        }
        int& value = parameters_[parameter_count_ - 1];
        // Capping after each digit keeps the value far from integer overflow however many digits
        // arrive: 9999 followed by 9 reaches 99999 and goes back to 9999.
        value = std::min(value * 10 + (byte - '0'), kMaxParameterValue);
        return;
    }
    if (byte == ';') {
        if (parameter_count_ == 0) {
            parameter_count_ = 1;
            parameters_[0] = 0;
        }
        // The array is full, so a further parameter would be written past its end; the whole
        // sequence is dropped instead.
        if (parameter_count_ == kMaxParameters) {
            state_ = State::Discard;
            return;
        }
        parameters_[parameter_count_++] = 0;
        return;
    }
    if (byte < 0x40) {
        // Private markers (?, =, <, >), ':' and intermediates: a sequence of another standard.
        private_marker_ = true;
        return;
    }
    // The sequence ends here whether or not it is acted on. ESC [ ?25h, for instance, is read to
    // its "h" and then dropped because of the "?".
    state_ = State::Ground;
    if (!private_marker_) dispatch(byte);
}

// An omitted parameter and an explicit 0 are treated alike, so ESC [ A and ESC [ 0 A both move up
// one row.
int AnsiMirror::parameter(std::size_t index, int fallback) const {
    if (index >= parameter_count_ || parameters_[index] == 0) return fallback;
    return parameters_[index];
}

void AnsiMirror::dispatch(std::uint8_t final_byte) {
    switch (final_byte) {
    case 'm':
        select_graphic_rendition();
        break;
    case 'H':
    case 'f':
        // Positions in the stream count from 1 and are relative to the window: with top and left
        // 0, ESC [ 5;10 H gives row 4, column 9.
        window_.row = window_.top + parameter(0, 1) - 1;
        window_.column = window_.left + parameter(1, 1) - 1;
        break;
    case 'A':
        window_.row -= parameter(0, 1);
        break;
    case 'B':
        window_.row += parameter(0, 1);
        break;
    case 'C':
        window_.column += parameter(0, 1);
        break;
    case 'D':
        window_.column -= parameter(0, 1);
        break;
    case 'J':
        erase_in_display(parameter(0, 0));
        break;
    case 'K':
        erase_in_line(parameter(0, 0));
        break;
    case 's':
        saved_row_ = window_.row;
        saved_column_ = window_.column;
        break;
    case 'u':
        window_.row = saved_row_;
        window_.column = saved_column_;
        break;
    default:
        break;
    }
    // The moves above may leave the window by up to thousands of cells, so the cursor is brought
    // back inside before anything is drawn.
    window_.normalise();
}

// Codes apply from left to right, so "0;1" resets and then sets bold, while "1;0" ends at the
// default. A code without a branch is skipped and the rest still apply.
void AnsiMirror::select_graphic_rendition() {
    if (parameter_count_ == 0) {
        set_attribute(kDefaultAttribute);
        return;
    }
    for (std::size_t i = 0; i < parameter_count_; ++i) {
        int code = parameters_[i];
        if (code == 0) {
            set_attribute(kDefaultAttribute);
        } else if (code == 1) {
            bold_ = true;
        } else if (code == 5 || code == 6) {
            blink_ = true;
        } else if (code == 7) {
            reverse_ = true;
        } else if (code == 8) {
            concealed_ = true;
        } else if (code == 22) {
            bold_ = false;
        } else if (code == 25) {
            blink_ = false;
        } else if (code == 27) {
            reverse_ = false;
        } else if (code == 28) {
            concealed_ = false;
        } else if (code >= 30 && code <= 37) {
            foreground_ = kAnsiToPc[code - 30];
        } else if (code == 39) {
            foreground_ = kDefaultAttribute & 0x07;
        } else if (code >= 40 && code <= 47) {
            background_ = kAnsiToPc[code - 40];
        } else if (code == 49) {
            background_ = 0;
        } else if (code >= 90 && code <= 97) {
            foreground_ = kAnsiToPc[code - 90];
            bold_ = true;
        } else if (code >= 100 && code <= 107) {
            // The PC's bright backgrounds are what the blink bit gives with blinking off.
            background_ = kAnsiToPc[code - 100];
            blink_ = true;
        }
    }
}

// Erased cells take the current colours. Mode 2 also homes the cursor, modes 0 and 1 leave it in
// place, and other modes do nothing.
void AnsiMirror::erase_in_display(int mode) {
    const TextWindow& w = window_;
    std::uint8_t fill = attribute();
    if (mode == 2) {
        screen_.fill(w.top, w.left, w.bottom, w.right, ' ', fill);
        window_.row = w.top;
        window_.column = w.left;
    } else if (mode == 0) {
        // The cursor's row is cleared from the cursor on, the rows below it over their full width.
        // The check avoids passing a rectangle whose top lies under its bottom.
        screen_.fill(w.row, w.column, w.row, w.right, ' ', fill);
        if (w.row < w.bottom) screen_.fill(w.row + 1, w.left, w.bottom, w.right, ' ', fill);
    } else if (mode == 1) {
        if (w.row > w.top) screen_.fill(w.top, w.left, w.row - 1, w.right, ' ', fill);
        screen_.fill(w.row, w.left, w.row, w.column, ' ', fill);
    }
}

// The cursor does not move in any mode, and the cell under it is erased in modes 0, 1 and 2 alike.
void AnsiMirror::erase_in_line(int mode) {
    const TextWindow& w = window_;
    std::uint8_t fill = attribute();
    if (mode == 0) {
        screen_.fill(w.row, w.column, w.row, w.right, ' ', fill);
    } else if (mode == 1) {
        screen_.fill(w.row, w.left, w.row, w.column, ' ', fill);
    } else if (mode == 2) {
        screen_.fill(w.row, w.left, w.row, w.right, ' ', fill);
    }
}

}  // namespace zq::platform
