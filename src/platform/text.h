#pragma once
// Small text helpers for names, commands and fixed-width fields. Letters are ASCII only: the bytes
// above 127 are CP437 characters, which no locale of this host upper-cases correctly.
#include <string>
#include <string_view>

namespace zq::platform {

constexpr char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string upper_case(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Fixed-width fields and names typed by callers are padded with blanks (spaces, not tabs).
std::string_view trim_trailing_blanks(std::string_view text);
std::string_view trim_blanks(std::string_view text);

}  // namespace zq::platform
