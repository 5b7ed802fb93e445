#pragma once
// The rules for file names that callers type at the transfer prompts.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq::files {

enum class NameProblem {
    None,
    Blank,               // a blank, or no dot: names must have an extension
    TooLong,             // more than 12 characters
    LongExtension,       // more than 3 after the dot
    LongStem,            // more than 8 before it
    NeedsBinary,         // a program or archive sent by ASCII
    DisallowedExtension, // one of the board's disallowed upload extensions
};

// Checks a typed name for protocol letter and direction; disallowed holds the configured upload
// extensions (empty entries and "NONE" are unused). The dot rules look at the first dot.
NameProblem check_name(std::string_view name, char letter, bool upload, std::span<const std::string> disallowed);

// The lines that tell the caller what is wrong (the extension of a disallowed upload included).
std::vector<std::string> name_problem_text(NameProblem problem, std::string_view name);

// True when a typed name or mask holds something that could reach outside an area: a drive
// colon, either separator, a control byte, or a character that no DOS name has. Wild cards are
// DOS-name characters here only when wild_cards is set.
bool names_outside_area(std::string_view name, bool wild_cards);

}  // namespace zq::files
