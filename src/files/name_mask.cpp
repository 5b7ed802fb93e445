/*
 * Compares names with masks and text with keywords, ignoring the case of ASCII letters. match_mask
 * and contains_keyword work on the text as it stands and share run_at for literal pieces, while
 * match_dos_wildcard first lays name and mask out as 11-character fields with dos_fields and
 * compares them position by position.
 */
#include "files/name_mask.h"

#include <algorithm>
#include <array>

namespace zq::files {
namespace {

// Folds a to z alone; other bytes, those above 0x7F included, must be equal.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_wild(char c) { return c == '*' || c == '?'; }

// True when the literal run of the mask equals the name at position at.
bool run_at(std::string_view name, std::size_t at, std::string_view run) {
    if (at + run.size() > name.size()) return false;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (fold(name[at + i]) != fold(run[i])) return false;
    }
    return true;
}

std::array<char, 11> dos_fields(std::string_view text, bool is_mask) {
    std::array<char, 11> fields;
    fields.fill(' ');
    std::size_t dot = text.find('.');
    std::string_view base = text.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    auto lay = [&](std::string_view part, std::size_t first, std::size_t width) {
        for (std::size_t i = 0; i < width && i < part.size(); ++i) {
            if (is_mask && part[i] == '*') {
                std::fill(fields.begin() + static_cast<std::ptrdiff_t>(first + i),
                          fields.begin() + static_cast<std::ptrdiff_t>(first + width), '?');
                return;
            }
            fields[first + i] = fold(part[i]);
        }
    };
    lay(base, 0, 8);
    lay(extension, 8, 3);
    return fields;
}

}  // namespace

bool match_mask(std::string_view name, std::string_view mask) {
    if (mask.empty()) return false;
    // Split the mask into literal runs at the wild cards: the first run is anchored at the start
    // of the name, the last at its end, and the runs between are taken at their first place, which
    // leaves the most room for the runs after them.
    std::size_t first_wild = std::find_if(mask.begin(), mask.end(), is_wild) - mask.begin();
    if (first_wild == mask.size()) return name.size() == mask.size() && run_at(name, 0, mask);

    std::string_view head = mask.substr(0, first_wild);
    std::size_t last_wild = mask.size() - 1;
    while (!is_wild(mask[last_wild])) --last_wild;
    std::string_view tail = mask.substr(last_wild + 1);
    // Keeps head and tail from sharing characters: for "AB*BA" and the name "ABA", 2 + 2 exceeds
    // 3, so there is no match although both ends fit.
    if (head.size() + tail.size() > name.size()) return false;
    if (!run_at(name, 0, head) || !run_at(name, name.size() - tail.size(), tail)) return false;

    std::size_t cursor = head.size();
    // Middle runs must end before the tail begins. With "A*B*.ZIP" and "AXBY.ZIP", cursor starts
    // at 1 and limit is 4; "B" is found at 2, cursor moves to 3, and the name matches.
    std::size_t limit = name.size() - tail.size();
    std::size_t at = first_wild;
    while (at < last_wild) {
        while (at < last_wild && is_wild(mask[at])) ++at;
        std::size_t end = at;
        while (end < last_wild && !is_wild(mask[end])) ++end;
        std::string_view run = mask.substr(at, end - at);
        // Happens when wild cards stand side by side, as in "A**", with no literal left between
        // them.
        if (run.empty()) break;
        bool found = false;
        for (; cursor + run.size() <= limit; ++cursor) {
            if (run_at(name, cursor, run)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        cursor += run.size();
        at = end;
    }
    return true;
}

bool match_dos_wildcard(std::string_view name, std::string_view mask) {
    if (mask.empty()) return false;
    auto name_fields = dos_fields(name, false);
    auto mask_fields = dos_fields(mask, true);
    for (std::size_t i = 0; i < 11; ++i) {
        // A "?" also accepts padding, so "A?.ZIP" matches "A.ZIP"; a blank in the mask demands a
        // blank in the name.
        if (mask_fields[i] != '?' && mask_fields[i] != name_fields[i]) return false;
    }
    return true;
}

bool contains_keyword(std::string_view text, std::string_view keyword) {
    if (keyword.size() > text.size()) return false;
    // An empty keyword matches at position 0, even in empty text.
    for (std::size_t at = 0; at + keyword.size() <= text.size(); ++at) {
        if (run_at(text, at, keyword)) return true;
    }
    return false;
}

}  // namespace zq::files
