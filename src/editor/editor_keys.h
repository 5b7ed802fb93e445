#pragma once
// The editor's key codes and the decoder that makes them from what the caller and the sysop
// type. A code is an ordinary character (0-255), 256 + a PC scan code for an extended key
// (the sysop's cursor keys, and the caller's ANSI cursor keys translated to them), or
// 256 x 11 / 256 x 17 + a letter's control code for the ^K and ^Q pairs.
//
// The decoder does no I/O: its owner feeds it keys and tells it when an escape sequence has
// run out of time, so the same decoding runs on the line and in tests.
#include <cstdint>
#include <optional>

namespace zq::editor {

using Key = int;

constexpr Key control_key(char letter) { return letter & 0x1F; }
constexpr Key extended_key(std::uint8_t scan) { return 256 + scan; }
// letter: A-Z, a-z or a control code 1-26 (^K^D is the same pair as ^KD).
constexpr Key pair_key(std::uint8_t prefix, std::uint8_t letter) { return 256 * prefix + (letter & 0x1F); }
constexpr bool is_extended(Key key) { return key >= 256 && key < 512; }
constexpr std::uint8_t scan_of(Key key) { return static_cast<std::uint8_t>(key - 256); }

inline constexpr std::uint8_t kPrefixK = 11;
inline constexpr std::uint8_t kPrefixQ = 17;

namespace keys {
inline constexpr Key kBackspace = 8;
inline constexpr Key kTab = 9;
inline constexpr Key kEnter = 13;
inline constexpr Key kEscape = 27;
inline constexpr Key kDel = 127;

inline constexpr Key kHome = extended_key(0x47);
inline constexpr Key kUp = extended_key(0x48);
inline constexpr Key kPageUp = extended_key(0x49);
inline constexpr Key kLeft = extended_key(0x4B);
inline constexpr Key kRight = extended_key(0x4D);
inline constexpr Key kEnd = extended_key(0x4F);
inline constexpr Key kDown = extended_key(0x50);
inline constexpr Key kPageDown = extended_key(0x51);
inline constexpr Key kInsert = extended_key(0x52);
inline constexpr Key kDelete = extended_key(0x53);
inline constexpr Key kCtrlLeft = extended_key(0x73);
inline constexpr Key kCtrlRight = extended_key(0x74);
inline constexpr Key kCtrlEnd = extended_key(0x75);
inline constexpr Key kCtrlPageDown = extended_key(0x76);
inline constexpr Key kCtrlHome = extended_key(0x77);
inline constexpr Key kCtrlPageUp = extended_key(0x84);
}  // namespace keys

class KeyDecoder {
public:
    // Bytes of an escape sequence after ESC, at most; the sequence ends early at a letter.
    static constexpr int kMaxSequence = 4;
    // The pause allowed before each byte of an escape sequence.
    static constexpr int kSequencePauseMs = 10;

    // One character from the caller or the sysop's keyboard; a key when one is complete.
    std::optional<Key> feed(std::uint8_t character);
    // One of the sysop's extended keys (its scan code): cancels a half-typed pair or sequence.
    Key feed_extended(std::uint8_t scan);
    // No further byte of an escape sequence came in time: what was collected means nothing.
    void timeout() { state_ = State::Ground; }

    bool in_sequence() const { return state_ == State::Sequence; }
    bool in_pair() const { return state_ == State::Pair; }

private:
    enum class State {
        Ground,     // plain keys
        Sequence,   // after ESC, collecting up to kMaxSequence bytes until a letter
        Pair,       // after ^K or ^Q, waiting for the letter
    };

    std::optional<Key> finish_sequence(std::uint8_t letter);

    State state_ = State::Ground;
    std::uint8_t prefix_ = 0;
    int collected_ = 0;
    bool bracket_ = false;    // the sequence began with "["
    bool digits_only_ = true; // nothing but digits between "[" and the letter so far
};

}  // namespace zq::editor
