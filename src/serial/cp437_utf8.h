#pragma once
// The line's character set for a caller whose terminal speaks UTF-8: the board's CP437 output
// becomes Unicode on the way out and the caller's UTF-8 becomes CP437 on the way in, so that
// everything above the line stays CP437 byte for byte.
//
// Out: printable ASCII and the controls a terminal acts on (BEL, BS, TAB, LF, FF, CR, ESC) pass
// as they are, and so does every byte of an escape sequence (ESC [ ... final byte, or ESC and one
// byte); every other byte is a character of the code page and goes as its glyph (01h a smiley,
// CDh a double line), 7Fh and the other control bytes included.
// In: ASCII (controls included, so cursor keys arrive as sent) passes; a character the code page
// has becomes its byte ("é" 82h); anything else, and malformed UTF-8, is dropped, and so is a
// glyph whose byte is a control (a typed arrow must not arrive as ESC).
// Both keep their state across calls, so a sequence split between two reads comes out whole.
#include <cstdint>
#include <span>
#include <string>

namespace zq::serial {

class Cp437ToUtf8 {
public:
    void convert(std::span<const std::uint8_t> cp437, std::string& out);

private:
    enum class State { Text, Escape, Sequence };
    static constexpr int kLongestSequence = 32;
    State state_ = State::Text;
    int sequence_length_ = 0;
};

class Utf8ToCp437 {
public:
    void convert(std::span<const std::uint8_t> utf8, std::string& out);

private:
    char32_t code_point_ = 0;
    int continuation_left_ = 0;
    char32_t least_ = 0;   // the smallest code point the sequence may encode (no overlong forms)
};

}  // namespace zq::serial
