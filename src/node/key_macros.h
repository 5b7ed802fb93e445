#pragma once
// The sysop's function-key macros: a configured text typed as keys, where "^" followed by a
// letter or symbol is that control code ("^M" is Enter) and "^" followed by digits is the key of
// that decimal code ("^27" is ESC).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zq::console {

struct ConsoleState;

inline constexpr std::size_t kMacroLength = 25;

// The macro a scan code selects: F3-F10 are 0-7, ALT-F3 to ALT-F10 8-15, Shift-F3 to
// Shift-F10 16-23, Ctrl-F3 to Ctrl-F10 24-31; nothing for other keys.
std::optional<std::size_t> macro_index_for_scan(std::uint8_t scan);

// Starts typing the first 25 characters of text (replacing a macro still running).
void start_macro(ConsoleState& console, std::string_view text);
// True while macro keys are still to come; the text "NONE" counts as empty.
bool macro_pending(const ConsoleState& console);
// The next macro key; the text is cleared once it is used up.
std::optional<std::uint8_t> next_macro_key(ConsoleState& console);

}  // namespace zq::console
