/*
 * Folds case and trims blanks one byte at a time, so bytes outside a to z compare exactly.
 */
#include "platform/text.h"

namespace zq::platform {

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_case(c);
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper_case(a[i]) != upper_case(b[i])) return false;
    }
    return true;
}

// The result points into the caller's characters and must not outlive them; text of blanks alone
// gives an empty view.
std::string_view trim_trailing_blanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return trim_trailing_blanks(text);
}

}  // namespace zq::platform
