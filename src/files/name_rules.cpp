/*
 * Judges typed file names without touching the disk. check_name returns the first rule a name
 * breaks, and name_problem_text turns that result into the lines for the caller.
 * names_outside_area is a separate character test that says nothing about length or dots, so a
 * caller of this code needs both checks.
 */
#include "files/name_rules.h"

#include <array>

#include "files/area_paths.h"
#include "platform/text.h"

namespace zq::files {
namespace {

constexpr std::array<std::string_view, 8> kBinaryExtensions = {"EXE", "COM", "LBR", "ARC", "ZIP", "PAK", "ZOO", "LIB"};
// The dot is included; colon, slash, backslash, blank and the wild cards are not, which is what
// makes names_outside_area report separators.
constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~.";

bool is_dos_character(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return kDosPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view extension_of(std::string_view name) {
    std::size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

}  // namespace

// The order decides which message the caller sees. Lengths count from the first dot: "A.TAR.GZ"
// has six characters after it and gives LongExtension. An empty name has no dot and gives Blank.
NameProblem check_name(std::string_view name, char letter, bool upload, std::span<const std::string> disallowed) {
    if (name.find(' ') != std::string_view::npos) return NameProblem::Blank;
    if (name.size() > 12) return NameProblem::TooLong;
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return NameProblem::Blank;
    if (name.size() - dot - 1 > 3) return NameProblem::LongExtension;
    if (dot > 8) return NameProblem::LongStem;
    std::string extension = platform::upper_case(extension_of(name));
    if (letter == 'A') {
        for (std::string_view binary : kBinaryExtensions) {
            if (extension == binary) return NameProblem::NeedsBinary;
        }
        // For letter 'A', an extension whose second character is Q is refused too, whatever the
        // others are, such as "TQT".
        if (extension.size() >= 2 && extension[1] == 'Q') return NameProblem::NeedsBinary;
    }
    if (upload) {
        for (const std::string& entry : disallowed) {
            // Has to come before the prefix test, because an empty entry would be a prefix of
            // every extension.
            if (is_unused_path(entry)) continue;
            // An entry matches as a prefix: "EX" refuses "EXE", but "EXE" does not refuse "EX".
            if (extension.size() >= entry.size() && platform::equal_ignoring_case(extension.substr(0, entry.size()), entry))
                return NameProblem::DisallowedExtension;
        }
    }
    return NameProblem::None;
}

std::vector<std::string> name_problem_text(NameProblem problem, std::string_view name) {
    switch (problem) {
        case NameProblem::None: return {};
        case NameProblem::Blank:
            return {"Blanks are not allowed in a filename, and filenames must have an extention", "Please re-enter"};
        case NameProblem::TooLong: return {"Filename length must be less than 13 characters-Please re-enter"};
        case NameProblem::LongExtension: return {"Only three characters may follow a period-Please re-enter"};
        case NameProblem::LongStem: return {"Only eight characters may precede a period-Please re-enter"};
        case NameProblem::NeedsBinary: return {"File Requires a Non-ASCII Transfer-Abort"};
        case NameProblem::DisallowedExtension:
            return {"Files With an Extention of " + platform::upper_case(extension_of(name)) + " Are Not Allowed as Uploads-Abort"};
    }
    return {};
}

bool names_outside_area(std::string_view name, bool wild_cards) {
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Blanks are passed over here, since check_name reports them with a message of its own.
        if ((wild_cards && (c == '*' || c == '?')) || c == ' ') continue;
        if (!is_dos_character(byte)) return true;
    }
    return false;
}

}  // namespace zq::files
