#include "platform/key_decoder.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"

namespace zq::platform {

namespace key {

namespace {

struct ScanCodes {
    std::uint8_t plain, shift, ctrl, alt;
};

// F1-F12 as the PC keyboard reports them.
constexpr std::array<ScanCodes, 12> kFunctionKeys{{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};

// ALT with a character key: the scan code of the key that carries the character.
struct AltCode {
    char character;
    std::uint8_t scan;
};
constexpr auto kAltCodes = [] {
    std::array<AltCode, 47> codes{{
        {'\'', 0x28}, {',', 0x33}, {'-', 0x82}, {'.', 0x34}, {'/', 0x35}, {'0', 0x81},
        {'1', 0x78}, {'2', 0x79}, {'3', 0x7A}, {'4', 0x7B}, {'5', 0x7C}, {'6', 0x7D},
        {'7', 0x7E}, {'8', 0x7F}, {'9', 0x80}, {';', 0x27}, {'=', 0x83}, {'[', 0x1A},
        {'\\', 0x2B}, {']', 0x1B}, {'`', 0x29},
        {'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}, {'e', 0x12}, {'f', 0x21},
        {'g', 0x22}, {'h', 0x23}, {'i', 0x17}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26},
        {'m', 0x32}, {'n', 0x31}, {'o', 0x18}, {'p', 0x19}, {'q', 0x10}, {'r', 0x13},
        {'s', 0x1F}, {'t', 0x14}, {'u', 0x16}, {'v', 0x2F}, {'w', 0x11}, {'x', 0x2D},
        {'y', 0x15}, {'z', 0x2C},
    }};
    std::sort(codes.begin(), codes.end(),
              [](const AltCode& a, const AltCode& b) { return a.character < b.character; });
    return codes;
}();

}  // namespace

std::uint16_t function_key(int n, Modifier modifier) {
    if (n < 1 || n > static_cast<int>(kFunctionKeys.size())) return 0;
    const ScanCodes& codes = kFunctionKeys[n - 1];
    switch (modifier) {
    case Modifier::Shift: return extended(codes.shift);
    case Modifier::Ctrl: return extended(codes.ctrl);
    case Modifier::Alt: return extended(codes.alt);
    case Modifier::None: break;
    }
    return extended(codes.plain);
}

std::uint16_t alt_key(char character) {
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    auto end = kAltCodes.end();
    auto it = std::lower_bound(kAltCodes.begin(), end, character,
                               [](const AltCode& code, char wanted) { return code.character < wanted; });
    if (it == end || it->character != character) return 0;
    return extended(it->scan);
}

}  // namespace key

namespace {

constexpr std::uint8_t kEscapeByte = 0x1B;
constexpr int kMaxParameterValue = 999;

// Cursor and editing keys: the plain code (Shift gives the same), then Ctrl, then ALT.
struct NavigationKey {
    std::uint8_t plain, ctrl, alt;
};
enum Navigation { Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete };
constexpr std::array<NavigationKey, 10> kNavigationKeys{{
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
}};

// The letter that ends ESC [ or ESC O for a cursor key, or -1.
constexpr int navigation_of_letter(std::uint8_t letter) {
    switch (letter) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    default: return -1;
    }
}

// The number in ESC [ n ~ (VT220, xterm, rxvt, Linux console): a navigation key, or a
// function key with its modifier when the number implies one.
struct TildeKey {
    int navigation = -1;
    int function = 0;
    bool shifted = false;
};
constexpr TildeKey tilde_key(int code) {
    switch (code) {
    case 1: case 7: return {Home};
    case 2: return {Insert};
    case 3: return {Delete};
    case 4: case 8: return {End};
    case 5: return {PageUp};
    case 6: return {PageDown};
    case 11: case 12: case 13: case 14: case 15: return {-1, code - 10};
    case 17: case 18: case 19: case 20: case 21: return {-1, code - 11};
    case 23: return {-1, 11};
    case 24: return {-1, 12};
    // rxvt and the Linux console send Shift-F3..F10 as F13..F20.
    case 25: case 26: return {-1, code - 22, true};
    case 28: case 29: return {-1, code - 23, true};
    case 31: case 32: case 33: case 34: return {-1, code - 24, true};
    default: return {};
    }
}

// The modifier of an xterm sequence: parameter 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
key::Modifier modifier_of(int parameter, bool alt_prefix) {
    int bits = parameter >= 2 ? parameter - 1 : 0;
    if (alt_prefix || (bits & (2 | 8))) return key::Modifier::Alt;
    if (bits & 4) return key::Modifier::Ctrl;
    if (bits & 1) return key::Modifier::Shift;
    return key::Modifier::None;
}

}  // namespace

void KeyDecoder::push(std::uint16_t key) {
    if (count_ == kMaxQueued) return;
    queue_[(head_ + count_) % kMaxQueued] = key;
    ++count_;
}

std::optional<std::uint16_t> KeyDecoder::pop() {
    if (count_ == 0) return std::nullopt;
    std::uint16_t key = queue_[head_];
    head_ = (head_ + 1) % kMaxQueued;
    --count_;
    return key;
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) feed(byte);
}

void KeyDecoder::feed(std::uint8_t byte) {
    switch (state_) {
    case State::Ground: ground(byte); return;
    case State::Escape: escape(byte); return;
    case State::EscapeEscape:
        if (byte == '[') {
            begin_sequence(State::ControlSequence, true);
        } else if (byte == 'O') {
            begin_sequence(State::SingleShift, true);
        } else {
            // The first ESC was a key of its own; the second starts over.
            push(key::kEscape);
            state_ = State::Escape;
            escape(byte);
        }
        return;
    case State::ControlSequence: control_sequence(byte); return;
    case State::SingleShift: single_shift(byte); return;
    case State::LinuxFunction:
        state_ = State::Ground;
        if (byte >= 'A' && byte <= 'E') {
            push(key::function_key(byte - 'A' + 1));
        } else if (byte < 0x20 || byte >= 0x80) {
            ground(byte);
        }
        return;
    case State::Discard:
        if (byte < 0x20 || byte >= 0x80) {
            state_ = State::Ground;
            ground(byte);
        } else if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
        }
        return;
    case State::Utf8: utf8(byte); return;
    }
}

void KeyDecoder::ground(std::uint8_t byte) {
    bool follows_carriage_return = after_carriage_return_;
    after_carriage_return_ = false;
    if (byte == kEscapeByte) {
        state_ = State::Escape;
    } else if (byte == '\r') {
        push(key::kEnter);
        after_carriage_return_ = true;
    } else if (byte == '\n') {
        // A pipe ends lines with LF, a terminal sends CR: either is Enter, CR LF once.
        if (!follows_carriage_return) push(key::kEnter);
    } else if (byte == 0x7F) {
        push(key::kBackspace);   // what terminals send for the Backspace key
    } else if (byte == 0) {
        // Ctrl-@ has no use on the board.
    } else if (byte < 0x80) {
        push(byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::Utf8;
        utf8_lead_ = byte;
        utf8_needed_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        utf8_value_ = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
        utf8_seen_ = 0;
    } else {
        emit_meta(byte);
    }
}

void KeyDecoder::emit_meta(std::uint8_t byte) {
    std::uint16_t code = key::alt_key(static_cast<char>(byte & 0x7F));
    if (code != 0) push(code);
}

void KeyDecoder::utf8(std::uint8_t byte) {
    if (byte < 0x80 || byte > 0xBF) {
        // Not UTF-8 after all: a lone lead byte is a key typed with the meta bit.
        if (utf8_seen_ == 0) emit_meta(utf8_lead_);
        state_ = State::Ground;
        ground(byte);
        return;
    }
    utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
    if (++utf8_seen_ < utf8_needed_) return;
    state_ = State::Ground;
    static constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
    char32_t value = utf8_value_;
    if (value < kSmallest[utf8_needed_] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return;
    // Only the code page's upper half: typing a glyph of the control range must not make a control.
    auto byte437 = cp437_from_unicode(value);
    if (byte437 && *byte437 >= 0x80) push(*byte437);
}

void KeyDecoder::begin_sequence(State state, bool alt) {
    state_ = state;
    sequence_alt_ = alt;
    sequence_length_ = 0;
    parameter_count_ = 0;
    parameters_.fill(0);
}

void KeyDecoder::escape(std::uint8_t byte) {
    if (byte == kEscapeByte) {
        state_ = State::EscapeEscape;
        return;
    }
    if (byte == '[') {
        begin_sequence(State::ControlSequence, false);
        return;
    }
    if (byte == 'O') {
        begin_sequence(State::SingleShift, false);
        return;
    }
    state_ = State::Ground;
    if (byte == 0x7F || byte == '\b') {
        push(key::extended(0x0E));   // ALT-Backspace
    } else if (byte == '\r') {
        push(key::extended(0x1C));   // ALT-Enter
    } else if (byte == '\t') {
        push(key::extended(0xA5));   // ALT-Tab
    } else if (std::uint16_t code = byte < 0x80 ? key::alt_key(static_cast<char>(byte)) : 0; code != 0) {
        push(code);
    } else {
        push(key::kEscape);
        ground(byte);
    }
}

void KeyDecoder::control_sequence(std::uint8_t byte) {
    if (byte < 0x20 || byte >= 0x80) {
        // A control or a character cannot be part of the sequence: it was cut short.
        state_ = State::Ground;
        ground(byte);
        return;
    }
    if (++sequence_length_ > kMaxSequence) {
        state_ = State::Discard;
        feed(byte);
        return;
    }
    if (byte >= '0' && byte <= '9') {
        if (parameter_count_ == 0) parameter_count_ = 1;
        int& value = parameters_[parameter_count_ - 1];
        value = std::min(value * 10 + (byte - '0'), kMaxParameterValue);
    } else if (byte == ';') {
        if (parameter_count_ == 0) parameter_count_ = 1;
        if (parameter_count_ == kMaxParameters) {
            state_ = State::Discard;
            return;
        }
        parameters_[parameter_count_++] = 0;
    } else if (byte == '[' && sequence_length_ == 1) {
        state_ = State::LinuxFunction;
    } else if (byte < 0x40) {
        state_ = State::Discard;   // private or intermediate bytes: no key we know
    } else {
        state_ = State::Ground;
        finish_control_sequence(byte);
    }
}

void KeyDecoder::finish_control_sequence(std::uint8_t final_byte) {
    int first = parameter_count_ > 0 ? parameters_[0] : 0;
    int modifier = parameter_count_ > 1 ? parameters_[1] : 0;
    if (final_byte == '~') {
        TildeKey tilde = tilde_key(first);
        if (tilde.navigation >= 0) {
            emit_navigation(tilde.navigation, modifier);
        } else if (tilde.function > 0) {
            if (tilde.shifted && modifier < 2) modifier = 2;
            emit_function(tilde.function, modifier);
        }
        return;
    }
    if (int navigation = navigation_of_letter(final_byte); navigation >= 0) {
        emit_navigation(navigation, modifier);
    } else if (final_byte >= 'P' && final_byte <= 'S') {
        emit_function(final_byte - 'P' + 1, modifier);
    } else if (final_byte == 'Z') {
        push(key::kShiftTab);
    }
}

void KeyDecoder::single_shift(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9' && ++sequence_length_ <= kMaxSequence) {
        // Some terminals put the modifier here: ESC O 2 P is Shift-F1.
        parameter_count_ = 1;
        parameters_[0] = std::min(parameters_[0] * 10 + (byte - '0'), kMaxParameterValue);
        return;
    }
    state_ = State::Ground;
    int modifier = parameter_count_ > 0 ? parameters_[0] : 0;
    if (int navigation = navigation_of_letter(byte); navigation >= 0) {
        emit_navigation(navigation, modifier);
    } else if (byte >= 'P' && byte <= 'S') {
        emit_function(byte - 'P' + 1, modifier);
    } else if (byte == 'M') {
        push(key::kEnter);   // keypad Enter in application mode
    } else if (byte >= 'p' && byte <= 'y') {
        push(static_cast<std::uint16_t>('0' + (byte - 'p')));
    } else if (byte >= 'j' && byte <= 'o') {
        static constexpr char kKeypad[] = "*+,-./";
        push(static_cast<std::uint8_t>(kKeypad[byte - 'j']));
    } else if (byte == 'X') {
        push('=');
    } else if (parameter_count_ == 0) {
        // ESC O followed by something else: the sysop typed ALT-O.
        if (sequence_alt_) push(key::kEscape);
        push(key::alt_key('o'));
        ground(byte);
    }
}

void KeyDecoder::emit_navigation(int index, int modifier_parameter) {
    const NavigationKey& codes = kNavigationKeys[static_cast<std::size_t>(index)];
    switch (modifier_of(modifier_parameter, sequence_alt_)) {
    case key::Modifier::Alt: push(key::extended(codes.alt)); return;
    case key::Modifier::Ctrl: push(key::extended(codes.ctrl)); return;
    case key::Modifier::Shift:
    case key::Modifier::None: push(key::extended(codes.plain)); return;
    }
}

void KeyDecoder::emit_function(int n, int modifier_parameter) {
    push(key::function_key(n, modifier_of(modifier_parameter, sequence_alt_)));
}

void KeyDecoder::timeout() {
    State state = state_;
    state_ = State::Ground;
    switch (state) {
    case State::Escape:
        push(key::kEscape);
        return;
    case State::EscapeEscape:
        push(key::kEscape);
        push(key::kEscape);
        return;
    case State::ControlSequence:
    case State::SingleShift:
        // Only the introducer came: the sysop typed ALT-[ or ALT-O by hand.
        if (sequence_length_ == 0 && parameter_count_ == 0) {
            if (sequence_alt_) push(key::kEscape);
            push(key::alt_key(state == State::ControlSequence ? '[' : 'o'));
        }
        return;
    case State::Utf8:
        if (utf8_seen_ == 0) emit_meta(utf8_lead_);
        return;
    case State::Ground:
    case State::LinuxFunction:
    case State::Discard:
        return;
    }
}

void KeyboardInput::pump(std::int64_t now_ms) {
    // A byte makes at most one key, so reading no more than the queue has room for loses none:
    // what is not read yet stays waiting in the descriptor (a long script piped in, a paste).
    std::size_t room = KeyDecoder::kMaxQueued - decoder_.queued();
    if (!closed_ && room > 0) {
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, 0) > 0) {
            std::array<std::uint8_t, KeyDecoder::kMaxQueued> buffer;
            ssize_t got = ::read(fd_, buffer.data(), room);
            if (got > 0) {
                decoder_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
                last_byte_ms_ = now_ms;
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed_ = true;
            }
        }
    }
    // At end of input nothing more can follow a held ESC.
    if (decoder_.pending() && (closed_ || now_ms >= last_byte_ms_ + KeyDecoder::kEscapeWaitMs)) decoder_.timeout();
}

std::optional<std::int64_t> KeyboardInput::escape_deadline_ms() const {
    if (!decoder_.pending()) return std::nullopt;
    return last_byte_ms_ + KeyDecoder::kEscapeWaitMs;
}

}  // namespace zq::platform
