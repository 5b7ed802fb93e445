#pragma once
// Code page 437, the character set of the local screen and of the board's text files, and its
// mapping to Unicode for a terminal that speaks UTF-8. Bytes 1-31 and 127 map to the glyphs the
// PC's character generator shows for them (smileys, arrows, card suits), because screen cells
// hold them as characters, not as controls.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zq::platform {

// The code point shown for a CP437 byte (byte 0 maps to U+0000, drawn as a blank).
char32_t cp437_to_unicode(std::uint8_t byte);

// The CP437 byte for a code point, when the code page has it: ASCII maps to itself, the glyphs
// to their bytes, and a few look-alikes (Greek beta for sharp s, micro sign and mu, ...) to the
// byte that shows them.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

// Appends the UTF-8 form of a code point (invalid ones as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// CP437 text as UTF-8.
std::string cp437_to_utf8(std::span<const std::uint8_t> text);

}  // namespace zq::platform
