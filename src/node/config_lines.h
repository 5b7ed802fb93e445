#pragma once
// How each of the 1123 lines of the configuration file is read: a table of runs of lines, each
// naming the BbsConfig field (or array elements) it fills and the way its text is converted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "node/config.h"

namespace zq::core {

enum class ReadAs : std::uint8_t {
    Text,           // text cut to the capacity
    Path,           // text; a trailing backslash is added when missing (not to "NONE")
    ColourString,   // text; every "-" becomes ";" (ANSI colour parameters)
    Extension,      // text cut to the capacity; "NONE" is left empty
    Hex,            // hexadecimal, with or without 0x
    Dec,            // signed decimal, 16 bits
    UnsignedDec,    // unsigned decimal, 16 bits
    Long,           // signed decimal, 32 bits
    Attribute,      // decimal 0..255, kept in the high byte
    YesNo,          // true when the value as read begins with a capital "Y"
    YesNoInverted,  // true when it does not
    Letter,         // the first character
};

// The kinds of number parsing; a line that does not parse may take the previous value of its kind.
enum class NumberKind : std::uint8_t { None, Hex, Dec, UnsignedDec, Long };

constexpr NumberKind number_kind(ReadAs read_as) {
    switch (read_as) {
    case ReadAs::Hex: return NumberKind::Hex;
    case ReadAs::Dec:
    case ReadAs::Attribute: return NumberKind::Dec;
    case ReadAs::UnsignedDec: return NumberKind::UnsignedDec;
    case ReadAs::Long: return NumberKind::Long;
    default: return NumberKind::None;
    }
}

// Where a line's value goes: a function giving the element of a BbsConfig field, typed by the
// element, or nothing for lines that are read and not used.
template <class T>
using ElementOf = T& (*)(BbsConfig&, std::size_t);
using LineTarget = std::variant<std::monostate, ElementOf<std::string>, ElementOf<bool>, ElementOf<char>,
                                ElementOf<std::uint8_t>, ElementOf<std::int16_t>, ElementOf<std::uint16_t>,
                                ElementOf<std::int32_t>>;

struct LineRule {
    std::uint16_t first_line;     // 1-based line number of the run's first line
    std::uint16_t line_count;     // lines in the run, filling consecutive elements
    ReadAs read_as;
    std::uint8_t capacity;        // characters kept of a text value
    std::uint8_t first_index;     // element filled by first_line (0 for a plain field)
    std::uint8_t element_count;   // elements of the field (1 for a plain field)
    LineTarget target;
    const char* field_name;       // for the configuration editor, zqcfg and diagnostics
    std::string_view default_value;   // a new board's value of every line, or "A|B|C": one per line
};

// Every rule; together they cover each line 1..1123 exactly once.
std::span<const LineRule> config_line_rules();
// The rule that reads line_number (1..1123), or null outside that range.
const LineRule* config_line_rule(std::size_t line_number);

// A new board's value of line_number (1..1123).
std::string_view config_line_default(std::size_t line_number);

// The line that holds element (counted from 1; 1 for a plain field) of the field that field_name
// names, or nothing when there is no such field or element.
std::optional<std::size_t> config_line_of(std::string_view field_name, std::size_t element = 1);

// The line a setting names: a field name (board_name), a field's element counted from 1
// (section_name[3]) or a bare line number (65); nothing when it names none.
std::optional<std::size_t> config_setting_line(std::string_view setting);

// Lines whose one-character value keeps its case (the mail-section kind letters).
constexpr bool keeps_case(std::size_t line_number) {
    return (line_number >= 201 && line_number <= 240) || (line_number >= 737 && line_number <= 776);
}

// One line's text as a value: cut at a NUL (as the C line reader saw it) and to 36 characters, then
// trailing ";", blanks and codes 0-15 removed; "NONE" in any case becomes "NONE". Empty means the
// line is no value and the next line is read in its place.
std::string clean_config_value(std::string_view line_text);

// A number as the line's kind reads it (leading blanks, a sign, digits; hex with or without 0x),
// or nothing when no digit is found. Magnitudes saturate at 2^32 - 1, so no input overflows.
std::optional<std::int64_t> parse_config_number(std::string_view value, NumberKind kind);

// The last number read of each kind: a line 1..128 or a hex line that does not parse takes it.
struct NumberMemory {
    std::array<std::int64_t, 5> previous{};
};

// Converts the cleaned value of line_number into its field (stored in the field's width).
void apply_config_value(BbsConfig& config, std::size_t line_number, std::string_view value,
                        NumberMemory& numbers);

}  // namespace zq::core
