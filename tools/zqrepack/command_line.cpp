/*
 * Turns the program's arguments into a CommandLine, or into a message that main prints ahead of
 * the usage text. The arguments are read once, left to right, and the first one at fault ends the
 * reading. Whether a configuration file and a mode were given is known only after the loop, so it
 * is checked there. A repeated -P or -W replaces the earlier value, while a second file is
 * refused.
 */
#include "command_line.h"

#include <optional>

namespace zq::repack {
namespace {

constexpr std::size_t kMaxDigits = 9;   // keeps every value inside 32 bits

// Needs an argument of at least two characters, or substr throws; the parser takes shorter ones
// out first. "-P250" builds up 2, 25, 250. "-P" alone, "-P-5" and ten digits, leading zeros
// counted, give nothing.
std::optional<std::int64_t> number_after_letter(std::string_view argument) {
    std::string_view digits = argument.substr(2);
    if (digits.empty() || digits.size() > kMaxDigits) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// main passes data() to fputs, so this must stay a view of a whole literal, whose closing zero
// byte ends the output.
const std::string_view kUsageText =
    "Usage: zqrepack CONFIG -D|-A [-Pn] [-Wn]\n"
    "Repacks the mail sections of the board that the configuration file CONFIG describes.\n"
    "  -D    remove deleted messages\n"
    "  -A    remove deleted messages, then keep only the newest n messages of each section (-P)\n"
    "  -Pn   purge level for -A: messages kept per section (0 or none given: no limit)\n"
    "  -Wn   seconds to wait for a section that a node has open (default 30); it is then skipped\n"
    "Options may come in any order and in either case. Message numbers are kept.\n"
    "Exit code: 0 every section done, 1 a section skipped or failed, 2 bad arguments or configuration.\n";

Result<CommandLine, std::string> parse_command_line(const std::vector<std::string_view>& arguments) {
    CommandLine line;
    bool have_config = false;
    bool have_mode = false;
    for (std::string_view argument : arguments) {
        const std::string named(argument);
        // A lone "-" or "/" is too short to be an option and counts as the file name.
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) {
            if (argument.empty()) return fail(std::string("Empty argument"));
            if (have_config) return fail("A second configuration file " + named);
            line.config_file = std::string(argument);
            have_config = true;
            continue;
        }
        const char letter = argument[1] >= 'a' && argument[1] <= 'z' ? static_cast<char>(argument[1] - 'a' + 'A')
                                                                      : argument[1];
        switch (letter) {
            case 'D':
            case 'A': {
                const Mode mode = letter == 'D' ? Mode::RemoveDeleted : Mode::PurgeToLevel;
                if (argument.size() != 2) return fail("Unknown option " + named);
                // Repeating the same mode, as in "-D /d", is accepted. Without have_mode, a lone
                // -A would clash with the RemoveDeleted that line.mode starts with.
                if (have_mode && line.mode != mode) return fail(std::string("Both -D and -A given"));
                line.mode = mode;
                have_mode = true;
                break;
            }
            case 'P': {
                auto value = number_after_letter(argument);
                if (!value) return fail("Bad purge level " + named);
                // The cast loses nothing: nine digits reach 999999999 at most, below the 32-bit
                // limit of 2147483647.
                line.purge_level = static_cast<std::int32_t>(*value);
                break;
            }
            case 'W': {
                auto value = number_after_letter(argument);
                if (!value) return fail("Bad wait " + named);
                line.wait_seconds = *value;
                break;
            }
            default:
                return fail("Unknown option " + named);
        }
    }
    if (!have_config) return fail(std::string("No configuration file given"));
    if (!have_mode) return fail(std::string("No repack option given (-D or -A)"));
    return line;
}

}  // namespace zq::repack
