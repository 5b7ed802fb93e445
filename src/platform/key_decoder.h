#pragma once
// The local keyboard: bytes from the console (a terminal in raw mode, or a pipe) decoded into
// BIOS key codes, the 16-bit values the board's key handling works with. An ordinary key is
// its CP437 character in the low byte (high byte 0); an extended key (function keys, ALT
// combinations, cursor keys) has 0 in the low byte and the PC scan code in the high byte.
//
// Terminals send extended keys as escape sequences (xterm, VT220 and Linux console forms) and
// ALT-letters as ESC followed by the letter, or with the top bit set. A lone ESC is the ESC key
// once no further byte follows within kEscapeWaitMs; the decoder itself keeps no time, its
// owner calls timeout() when that time has passed, so the decoder is a pure state machine.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zq::platform {

namespace key {
constexpr std::uint16_t extended(std::uint8_t scan) { return static_cast<std::uint16_t>(scan << 8); }

constexpr std::uint16_t kBackspace = 0x08;
constexpr std::uint16_t kTab = 0x09;
constexpr std::uint16_t kEnter = 0x0D;
constexpr std::uint16_t kEscape = 0x1B;

constexpr std::uint16_t kF1 = extended(0x3B);   // F2-F10 follow: 3Ch-44h
constexpr std::uint16_t kShiftF1 = extended(0x54);
constexpr std::uint16_t kCtrlF1 = extended(0x5E);
constexpr std::uint16_t kAltF1 = extended(0x68);
constexpr std::uint16_t kHome = extended(0x47);
constexpr std::uint16_t kUp = extended(0x48);
constexpr std::uint16_t kPageUp = extended(0x49);
constexpr std::uint16_t kLeft = extended(0x4B);
constexpr std::uint16_t kRight = extended(0x4D);
constexpr std::uint16_t kEnd = extended(0x4F);
constexpr std::uint16_t kDown = extended(0x50);
constexpr std::uint16_t kPageDown = extended(0x51);
constexpr std::uint16_t kInsert = extended(0x52);
constexpr std::uint16_t kDelete = extended(0x53);
constexpr std::uint16_t kShiftTab = extended(0x0F);
constexpr std::uint16_t kF2 = extended(0x3C);
constexpr std::uint16_t kAltF2 = extended(0x69);
constexpr std::uint16_t kAltF10 = extended(0x71);

// The ALT letters the sysop's hot keys and terminal mode use (alt_key gives every one).
constexpr std::uint16_t kAltW = extended(0x11);
constexpr std::uint16_t kAltE = extended(0x12);
constexpr std::uint16_t kAltR = extended(0x13);
constexpr std::uint16_t kAltT = extended(0x14);
constexpr std::uint16_t kAltO = extended(0x18);
constexpr std::uint16_t kAltP = extended(0x19);
constexpr std::uint16_t kAltA = extended(0x1E);
constexpr std::uint16_t kAltS = extended(0x1F);
constexpr std::uint16_t kAltD = extended(0x20);
constexpr std::uint16_t kAltF = extended(0x21);
constexpr std::uint16_t kAltH = extended(0x23);
constexpr std::uint16_t kAltL = extended(0x26);
constexpr std::uint16_t kAltZ = extended(0x2C);
constexpr std::uint16_t kAltX = extended(0x2D);
constexpr std::uint16_t kAltC = extended(0x2E);
constexpr std::uint16_t kAltB = extended(0x30);
constexpr std::uint16_t kAltN = extended(0x31);
constexpr std::uint16_t kAltM = extended(0x32);

// The scan code of an extended key.
constexpr std::uint8_t scan_of(std::uint16_t code) { return static_cast<std::uint8_t>(code >> 8); }

// F1-F12 (n = 1..12) with one modifier, and ALT with a letter, digit or punctuation key.
enum class Modifier { None, Shift, Ctrl, Alt };
std::uint16_t function_key(int n, Modifier modifier = Modifier::None);
// 0 when the PC keyboard has no ALT code for the character.
std::uint16_t alt_key(char character);
}  // namespace key

class KeyDecoder {
public:
    static constexpr int kEscapeWaitMs = 50;
    static constexpr std::size_t kMaxQueued = 64;      // like the BIOS buffer, later keys are lost
    static constexpr std::size_t kMaxSequence = 16;    // bytes of one escape sequence
    static constexpr std::size_t kMaxParameters = 4;

    void feed(std::span<const std::uint8_t> bytes);
    void feed(std::uint8_t byte);
    // No more bytes came in time: a held ESC is the ESC key, a half sequence is resolved.
    void timeout();
    // True when bytes are held that only more input or timeout() can resolve.
    bool pending() const { return state_ != State::Ground; }

    std::optional<std::uint16_t> pop();
    std::size_t queued() const { return count_; }

private:
    enum class State {
        Ground,           // keys
        Escape,           // after ESC: a sequence, an ALT key, or the ESC key itself
        EscapeEscape,     // ESC ESC: the ESC key, or a sequence sent with ALT held
        ControlSequence,  // ESC [ parameters, waiting for the final byte
        SingleShift,      // ESC O, waiting for the key byte (modifier digits may come first)
        LinuxFunction,    // ESC [ [, waiting for A-E (Linux console F1-F5)
        Discard,          // a sequence over the limits, swallowed up to its final byte
        Utf8,             // a UTF-8 lead byte, waiting for continuation bytes
    };

    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void control_sequence(std::uint8_t byte);
    void single_shift(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void begin_sequence(State state, bool alt);
    void finish_control_sequence(std::uint8_t final_byte);
    void emit_navigation(int index, int modifier_parameter);
    void emit_function(int n, int modifier_parameter);
    void emit_meta(std::uint8_t byte);
    void push(std::uint16_t key);

    State state_ = State::Ground;
    bool after_carriage_return_ = false;

    bool sequence_alt_ = false;   // ESC ESC [ ...: ALT held with the key
    std::size_t sequence_length_ = 0;
    std::array<int, kMaxParameters> parameters_{};
    std::size_t parameter_count_ = 0;

    std::uint8_t utf8_lead_ = 0;
    char32_t utf8_value_ = 0;
    int utf8_needed_ = 0;
    int utf8_seen_ = 0;

    std::array<std::uint16_t, kMaxQueued> queue_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// The console's key input: reads what is waiting on a descriptor (stdin, a terminal or a pipe)
// without blocking and decodes it. The main loop polls fd() with the other descriptors and
// wakes at escape_deadline_ms() when an ESC is held.
class KeyboardInput {
public:
    explicit KeyboardInput(int fd = 0) : fd_(fd) {}

    // -1 once the input has ended, so a wait loop stops watching it (a pipe at end of file
    // would otherwise be ready for ever).
    int fd() const { return closed_ ? -1 : fd_; }
    bool closed() const { return closed_; }

    // Reads the bytes waiting now and resolves a held ESC whose time has passed.
    void pump(std::int64_t now_ms);
    std::optional<std::uint16_t> next_key() { return decoder_.pop(); }
    bool key_waiting() const { return decoder_.queued() > 0; }
    // When the held ESC must be resolved, or nothing when none is held.
    std::optional<std::int64_t> escape_deadline_ms() const;

    KeyDecoder& decoder() { return decoder_; }

private:
    int fd_;
    bool closed_ = false;
    std::int64_t last_byte_ms_ = 0;
    KeyDecoder decoder_;
};

}  // namespace zq::platform
