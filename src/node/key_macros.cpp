#include "node/key_macros.h"

#include <cctype>

#include "node/console_state.h"

namespace zq::console {

namespace {
constexpr std::string_view kUnused = "NONE";
// A decimal code stops after three digits, so "^0655" is code 65 and then "5".
constexpr std::size_t kMaxCodeDigits = 3;

struct MacroRange {
    std::uint8_t first_scan;
    std::size_t first_index;
};
// Eight keys in each range.
constexpr MacroRange kMacroRanges[] = {
    {61, 0},    // F3-F10
    {86, 16},   // Shift-F3 to Shift-F10
    {96, 24},   // Ctrl-F3 to Ctrl-F10
    {106, 8},   // ALT-F3 to ALT-F10
};

void finish(ConsoleState& console) {
    console.key_macro_text.clear();
    console.key_macro_position = 0;
}
}  // namespace

std::optional<std::size_t> macro_index_for_scan(std::uint8_t scan) {
    for (const MacroRange& range : kMacroRanges) {
        if (scan >= range.first_scan && scan < range.first_scan + 8)
            return range.first_index + static_cast<std::size_t>(scan - range.first_scan);
    }
    return std::nullopt;
}

void start_macro(ConsoleState& console, std::string_view text) {
    console.key_macro_text.assign(text.substr(0, kMacroLength));
    console.key_macro_position = 0;
}

bool macro_pending(const ConsoleState& console) {
    return console.key_macro_text != kUnused && console.key_macro_position < console.key_macro_text.size();
}

std::optional<std::uint8_t> next_macro_key(ConsoleState& console) {
    if (!macro_pending(console)) {
        if (!console.key_macro_text.empty() && console.key_macro_text != kUnused) finish(console);
        return std::nullopt;
    }
    const std::string& text = console.key_macro_text;
    std::size_t& at = console.key_macro_position;
    auto key = static_cast<std::uint8_t>(text[at++]);
    // A "^" at the very end stands for itself: there is nothing for it to modify.
    if (key == '^' && at < text.size()) {
        auto next = static_cast<unsigned char>(text[at]);
        if (std::isdigit(next)) {
            unsigned code = 0;
            for (std::size_t digits = 0; digits < kMaxCodeDigits && at < text.size() &&
                                         std::isdigit(static_cast<unsigned char>(text[at]));
                 ++digits)
                code = code * 10 + static_cast<unsigned>(text[at++] - '0');
            key = static_cast<std::uint8_t>(code & 0xFF);
        } else {
            key = static_cast<std::uint8_t>((std::toupper(next) - 0x40) & 0xFF);
            ++at;
        }
    }
    if (at >= text.size()) finish(console);
    return key;
}

}  // namespace zq::console
