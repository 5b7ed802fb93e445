#pragma once
// Callers' names as the board takes them: "FIRST LAST" in upper case, letters, blanks and "-".
#include <cstdint>
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::users {

inline constexpr std::size_t kMaxNameLength = 28;

// Asks `prompt` for a name (at most 28 characters), upper-cases it and, when it is not empty,
// looks it up ("Searching User List"). The looked-up name is the record's name, or the name
// typed when no record carries it. The record number, 0 when not found or nothing was typed.
std::int32_t ask_user_name(Node& node, std::string_view prompt);

// The format test for a new caller's name: a vowel, a blank, and no word before a blank that is
// one letter or one letter repeated ("J SMITH", "AAA SMITH"). The sysop's own name passes
// whatever its form: it may be a single word.
bool name_is_plausible(std::string_view name, std::string_view sysop_name);

// Only letters, blanks and "-".
bool name_has_only_name_characters(std::string_view name);

// Trailing blanks removed, leading characters that are not letters dropped, runs of blanks
// reduced to one.
std::string normalise_name(std::string_view name);

}  // namespace zq::users
