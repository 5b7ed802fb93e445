#pragma once
// Matching file names against the masks callers type, and text against search keywords.
#include <string_view>

namespace zq::files {

// Mask matching for names read from a file database. "*" stands for any run of characters and
// "?" behaves like "*"; the rest must equal the name, ignoring case, from its first character to
// its last: "*.ZIP" matches FOO.ZIP and not FOO.ZIPX, "A?C" matches ABC and ABBBC, "*.*" matches
// every name that holds a dot, and a mask without wild cards matches only the same name.
bool match_mask(std::string_view name, std::string_view mask);

// Mask matching as a DOS directory search does it, for areas that are walked: name and mask are
// laid out as 8 + 3 blank-padded fields, "*" fills the rest of its field with "?", and "?" matches
// any character, the padding included. "*.*" matches every name; "FOO*" only names without an
// extension.
bool match_dos_wildcard(std::string_view name, std::string_view mask);

// True when text contains keyword, ignoring case (an empty keyword is in every text).
bool contains_keyword(std::string_view text, std::string_view keyword);

}  // namespace zq::files
