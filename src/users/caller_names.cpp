/*
 * Takes callers' names and checks their form. ask_user_name reads a name from the caller and
 * searches the user file through find_user, leaving the text it searched for in
 * node.user.looked_up_name when nothing else is there. The other functions work only on the text
 * they are given, so the calling code decides in what order to test and tidy a name.
 */
#include "users/caller_names.h"

#include <cctype>

#include "io/ask.h"
#include "io/caller_output.h"
#include "node/node.h"
#include "platform/text.h"
#include "users/user_file.h"

namespace zq::users {
namespace {

// std::isalpha is undefined for negative values other than EOF, and char may be signed, hence the
// cast.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool is_vowel(char c) {
    c = platform::upper_case(c);
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

// One letter, or one letter repeated.
bool is_repeated_letter(std::string_view word) {
    // An empty word, as between two blanks in a row, does not count, so doubled blanks alone do
    // not fail a name.
    if (word.empty()) return false;
    for (char c : word)
        if (c != word.front()) return false;
    return true;
}

}  // namespace

std::int32_t ask_user_name(Node& node, std::string_view prompt) {
    std::string name = platform::upper_case(io::ask(node, prompt, kMaxNameLength, io::Echo::Text));
    if (name.empty()) return 0;
    io::put_line(node, "Searching User List");
    std::int32_t number = find_user(node, name);
    if (node.user.looked_up_name.empty()) node.user.looked_up_name = name;
    return number;
}

bool name_is_plausible(std::string_view name, std::string_view sysop_name) {
    std::string sysop = platform::upper_case(platform::trim_blanks(sysop_name));
    if (!sysop.empty() && platform::upper_case(platform::trim_blanks(name)) == sysop) return true;

    bool vowel = false;
    for (char c : name) vowel = vowel || is_vowel(c);
    if (!vowel || name.find(' ') == std::string_view::npos) return false;

    // Only words followed by a blank are tested, so the last one may be a single letter: "JANE D"
    // passes, "J DOE" does not.
    std::size_t start = 0;
    for (std::size_t blank = name.find(' '); blank != std::string_view::npos; blank = name.find(' ', start)) {
        if (is_repeated_letter(name.substr(start, blank - start))) return false;
        start = blank + 1;
    }
    return true;
}

bool name_has_only_name_characters(std::string_view name) {
    for (char c : name)
        if (!is_letter(c) && c != ' ' && c != '-') return false;
    return true;
}

std::string normalise_name(std::string_view name) {
    std::size_t last = name.find_last_not_of(' ');
    name = last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
    std::size_t first = 0;
    while (first < name.size() && !is_letter(name[first])) ++first;
    std::string out;
    for (char c : name.substr(first)) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

}  // namespace zq::users
