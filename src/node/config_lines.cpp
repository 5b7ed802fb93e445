/*
 * Maps each line of the configuration file to a BbsConfig field through one compile-time table of
 * rules, and converts the line's text to the field's type. Text goes through clean_config_value
 * first, because apply_config_value compares with a capital "NONE"; the latter finds the rule by
 * line number, converts as ReadAs says and stores through the rule's typed target. The same table
 * supplies a new board's defaults and turns a field name or number into a line. The state carried
 * between lines is the caller's NumberMemory, so the order in which lines are applied can change
 * the result.
 */
#include "node/config_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "platform/text.h"

namespace zq::core {
namespace {

// Tells a single field from an array at compile time; a single field counts as one element, so the
// overrun check treats both kinds alike.
template <class Field>
struct FieldShape {
    static constexpr bool is_array = false;
    static constexpr std::size_t element_count = 1;
};
// An array gives its own length, 80 for section_name, which make_rule records in the rule.
template <class Element, std::size_t Count>
struct FieldShape<std::array<Element, Count>> {
    static constexpr bool is_array = true;
    static constexpr std::size_t element_count = Count;
};

// Turns a member pointer into an ordinary function that returns a reference to one element.
// Because the member is a template argument, fields of one element type share a function signature
// and fit the same alternative of LineTarget. The index is not checked here: kRuleOfLine has
// already refused a run that reaches past its field.
template <auto Member>
auto& element_of(BbsConfig& config, std::size_t index) {
    using Field = std::remove_reference_t<decltype(config.*Member)>;
    // This must be if constexpr: subscripting a plain number would not compile, even in a branch
    // that is not taken.
    if constexpr (FieldShape<Field>::is_array) {
        return (config.*Member)[index];
    } else {
        static_cast<void>(index);
        return config.*Member;
    }
}

// Builds one table entry. The element count comes from the field's type rather than from the
// caller, so an array resized in BbsConfig is checked against the table at the next build.
template <auto Member>
constexpr LineRule make_rule(const char* name, int first_line, int line_count, ReadAs read_as, int capacity,
                             int first_index, std::string_view default_value) {
    using Field = std::remove_reference_t<decltype(std::declval<BbsConfig&>().*Member)>;
    return LineRule{static_cast<std::uint16_t>(first_line), static_cast<std::uint16_t>(line_count), read_as,
                    static_cast<std::uint8_t>(capacity), static_cast<std::uint8_t>(first_index),
                    static_cast<std::uint8_t>(FieldShape<Field>::element_count), LineTarget{&element_of<Member>},
                    name, default_value};
}

// Lines that are read (so they count) but fill no field; a second run of the same name carries on
// its element numbers.
constexpr LineRule unused(const char* name, int first_line, int line_count, ReadAs read_as,
                          std::string_view default_value, int first_index = 0) {
    // There is no field to measure, so the element count is simply the end of the run: the second
    // section_flow_flags run gives 40 + 40 = 80 and passes the overrun check. The empty LineTarget
    // makes store do nothing.
    return LineRule{static_cast<std::uint16_t>(first_line), static_cast<std::uint16_t>(line_count), read_as,
                    kConfigValueLength, static_cast<std::uint8_t>(first_index),
                    static_cast<std::uint8_t>(first_index + line_count), LineTarget{}, name, default_value};
}

// A run of lines: the field, its first line, how many lines, how they are read, the characters kept
// of a text, the element of the first line, and the default value of a new board ("A|B|C" gives
// each line its own).
#define ZQ_LINES(field, first, count, how, capacity, index, default_value) \
    make_rule<&BbsConfig::field>(#field, first, count, ReadAs::how, capacity, index, default_value)
#define ZQ_LINE(field, line, how, capacity, default_value) ZQ_LINES(field, line, 1, how, capacity, 0, default_value)

constexpr std::array kRules{
    // Memory and multitasking.
    ZQ_LINE(array_buffer_segment, 1, Hex, 0, "0"),
    ZQ_LINE(receive_buffer_segment, 2, Hex, 0, "0"),
    ZQ_LINE(transmit_buffer_segment, 3, Hex, 0, "0"),
    ZQ_LINE(message_buffer_segment, 4, Hex, 0, "0"),
    ZQ_LINE(multitasker_optimisation, 5, Dec, 0, "0"),
    unused("overlay_cache_pages", 55, 1, ReadAs::Dec, "0"),

    // Modem and serial line.
    ZQ_LINE(modem_port, 36, Dec, 0, "2"),
    ZQ_LINE(uart_base_address, 488, Hex, 0, "0x02f8"),
    ZQ_LINE(interrupt_vector, 369, Hex, 0, "0x0b"),
    ZQ_LINE(interrupt_mask, 114, Hex, 0, "0xf7"),
    ZQ_LINE(irq_number, 78, Hex, 0, "3"),
    ZQ_LINE(use_resident_driver, 490, YesNoInverted, 0, "Y"),
    ZQ_LINE(modem_init_string, 51, Text, 36, "AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0"),
    ZQ_LINE(modem_off_hook_string, 13, Text, 36, "ATH1M"),
    ZQ_LINE(modem_on_hook_string, 10, Text, 36, "ATS0=0HM"),
    ZQ_LINE(min_baud_rate, 35, Dec, 0, "300"),
    ZQ_LINE(max_baud_rate, 38, UnsignedDec, 0, "2400"),
    ZQ_LINE(auto_baud_detect, 111, YesNo, 0, "Y"),
    ZQ_LINE(max_idle_seconds, 59, Dec, 0, "180"),
    ZQ_LINE(printer_on_default, 32, YesNo, 0, "N"),
    ZQ_LINE(sysop_in_default, 31, YesNo, 0, "N"),
    ZQ_LINE(log_file_on_default, 33, YesNo, 0, "Y"),
    ZQ_LINE(comm_optimisation, 439, Dec, 0, "0"),
    ZQ_LINE(lock_baud_rate, 440, YesNo, 0, "N"),
    ZQ_LINE(front_end_mode, 37, YesNo, 0, "N"),

    // Access levels.
    ZQ_LINES(level_time_limit, 20, 10, Dec, 0, 0, "45|75|90|120|150|180|210|240|0|280"),
    ZQ_LINES(level_transfer_ratio, 153, 10, Dec, 0, 0, "0|10|20|30|40|50|999|999|999|999"),
    ZQ_LINES(level_daily_kb, 185, 10, Dec, 0, 0, "0|500|1000|5000|9999|9999|9999|9999|9999|9999"),
    ZQ_LINES(level_calls_per_day, 163, 10, Dec, 0, 0, "1|3|5|99|99|99|99|99|99|99"),
    unused("level_unused", 175, 10, ReadAs::Dec, "0|5|10|20|99|99|99|99|99|99"),
    ZQ_LINE(time_limit_300_baud, 18, Dec, 0, "0"),
    ZQ_LINE(new_caller_level, 11, Dec, 0, "1"),
    ZQ_LINE(closed_board, 30, YesNo, 0, "N"),
    ZQ_LINE(subscription_board, 397, YesNo, 0, "N"),
    ZQ_LINE(subscription_drop_level, 398, Dec, 0, "1"),
    ZQ_LINE(node_min_level, 199, Dec, 0, "1"),

    // Paths.
    ZQ_LINE(bbs_path, 52, Path, 34, "C:\\ZQ-BBS\\"),
    ZQ_LINE(message_path, 497, Text, 34, "C:\\ZQ-BBS\\MSGS\\"),
    ZQ_LINE(text_path, 499, Text, 34, "C:\\ZQ-BBS\\TEXT\\"),
    ZQ_LINE(help_path, 58, Path, 34, "C:\\ZQ-BBS\\HELP\\"),
    ZQ_LINE(upload_path, 57, Path, 34, "D:\\FILES\\UPLOADS\\"),
    ZQ_LINES(download_path, 500, 1, Text, 34, 0, "C:\\FILES\\"),
    ZQ_LINES(download_path, 498, 1, Text, 34, 1, "D:\\FILES\\"),
    ZQ_LINES(download_path, 60, 2, Path, 34, 2, "NONE"),
    ZQ_LINES(download_path, 173, 2, Path, 34, 4, "NONE"),
    ZQ_LINES(download_path_level, 1117, 6, Dec, 0, 0, "0"),
    ZQ_LINE(upload_path_level, 1123, Dec, 0, "0"),
    ZQ_LINE(new_uploads_public, 62, YesNo, 0, "Y"),
    ZQ_LINE(directory_file_count, 56, Dec, 0, "18"),

    // Mail.
    ZQ_LINE(mail_section_count, 40, Dec, 0, "01"),
    ZQ_LINES(section_name, 41, 1, Text, 26, 0, "General Mail"),
    ZQ_LINES(section_name, 42, 9, Text, 26, 1, "NONE"),
    ZQ_LINES(section_name, 68, 10, Text, 26, 10, "NONE"),
    ZQ_LINES(section_name, 133, 20, Text, 26, 20, "NONE"),
    ZQ_LINES(section_name, 937, 40, Text, 26, 40, "NONE"),
    ZQ_LINES(section_min_level, 997, 80, Dec, 0, 0, "0"),
    ZQ_LINES(section_kind, 201, 40, Letter, 0, 0, "L"),
    ZQ_LINES(section_kind, 737, 40, Letter, 0, 40, "L"),
    ZQ_LINE(sysop_only_delete, 113, YesNo, 0, "N"),
    ZQ_LINE(max_message_lines, 19, Dec, 0, "99"),
    ZQ_LINES(section_echo_net, 249, 40, Long, 0, 0, "0"),
    ZQ_LINES(section_echo_net, 777, 40, Long, 0, 40, "0"),
    ZQ_LINES(section_echo_node, 289, 40, Long, 0, 0, "0"),
    ZQ_LINES(section_echo_node, 817, 40, Long, 0, 40, "0"),
    // Flow flags and purge levels belong to an outside mail processor.
    unused("section_flow_flags", 329, 40, ReadAs::Text, "DC"),
    unused("section_flow_flags", 857, 40, ReadAs::Text, "DC", 40),
    unused("section_purge_level", 447, 40, ReadAs::Text, "50"),
    unused("section_purge_level", 897, 40, ReadAs::Text, "50", 40),
    ZQ_LINE(repack_option, 112, Letter, 0, "N"),
    ZQ_LINE(auto_repack_time, 197, Long, 0, "0"),
    ZQ_LINE(repack_purge_level, 198, Long, 0, "1000"),
    ZQ_LINE(own_zone, 244, Dec, 0, "0"),
    ZQ_LINE(own_net, 243, Dec, 0, "0"),
    ZQ_LINE(own_node, 242, Dec, 0, "0"),
    ZQ_LINE(host_net, 247, Long, 0, "0"),
    ZQ_LINE(host_node, 248, Long, 0, "0"),
    ZQ_LINE(origin_half1, 245, Text, 36, "NONE"),
    ZQ_LINE(origin_half2, 246, Text, 36, "NONE"),

    // Conferences.
    ZQ_LINE(conference_count, 63, Dec, 0, "0"),
    ZQ_LINES(conference_path, 491, 6, Path, 34, 0, "NONE"),
    ZQ_LINES(conference_path, 549, 14, Text, 34, 6, "NONE"),
    ZQ_LINES(conference_private, 93, 6, YesNo, 0, 0, "N"),
    ZQ_LINES(conference_private, 507, 14, YesNo, 0, 6, "N"),
    ZQ_LINES(conference_directory, 105, 6, Dec, 0, 0, "0"),
    ZQ_LINES(conference_directory, 535, 14, Dec, 0, 6, "0"),
    ZQ_LINES(conference_mail_section, 99, 6, Dec, 0, 0, "0"),
    ZQ_LINES(conference_mail_section, 521, 14, Dec, 0, 6, "0"),
    ZQ_LINES(conference_min_level, 977, 20, Dec, 0, 0, "0"),

    // Doors.
    ZQ_LINE(door_count, 64, Dec, 0, "0"),
    ZQ_LINES(door_key, 665, 40, Text, 3, 0, "0"),
    ZQ_LINES(door_program, 87, 6, Text, 12, 0, "NONE"),
    ZQ_LINES(door_program, 563, 34, Text, 12, 6, "NONE"),
    ZQ_LINES(door_password, 115, 6, Text, 8, 0, "NONE"),
    ZQ_LINES(door_password, 597, 34, Text, 8, 6, "NONE"),
    ZQ_LINES(door_exit_flag, 370, 6, YesNo, 0, 0, "N"),
    ZQ_LINES(door_exit_flag, 631, 34, YesNo, 0, 6, "N"),
    ZQ_LINES(door_min_level, 1077, 40, Dec, 0, 0, "0"),

    // External protocols.
    ZQ_LINE(external_protocol_count, 9, Dec, 0, "0"),
    ZQ_LINES(protocol_name, 121, 4, Text, 30, 0, "NONE"),
    ZQ_LINES(protocol_name, 441, 2, Text, 30, 4, "NONE"),
    ZQ_LINES(protocol_download_command, 125, 4, Text, 30, 0, "NONE"),
    ZQ_LINES(protocol_download_command, 443, 2, Text, 30, 4, "NONE"),
    ZQ_LINES(protocol_upload_command, 129, 4, Text, 30, 0, "NONE"),
    ZQ_LINES(protocol_upload_command, 445, 2, Text, 30, 4, "NONE"),
    ZQ_LINES(protocol_batch, 501, 6, YesNo, 0, 0, "N"),

    // Colours.
    ZQ_LINE(local_help_colour, 80, Attribute, 0, "14"),
    ZQ_LINE(local_status_colour, 81, Attribute, 0, "14"),
    ZQ_LINE(local_callers_colour, 82, Attribute, 0, "14"),
    ZQ_LINE(ansi_bulletin_colour, 83, ColourString, 16, "36-1"),
    ZQ_LINE(ansi_menu_colour, 84, ColourString, 16, "31-1"),
    ZQ_LINE(ansi_file_colour, 85, ColourString, 16, "33-1"),
    ZQ_LINE(ansi_mail_colour, 86, ColourString, 16, "32-1"),
    ZQ_LINES(ansi_dir_colour, 14, 3, ColourString, 16, 0, "31-1|32|36"),

    // Callers' inputs.
    ZQ_LINES(illegal_extension, 377, 20, Extension, 3, 0, "NONE"),
    ZQ_LINES(illegal_name_fragment, 399, 40, Text, 8, 0, "NONE"),

    // Miscellaneous.
    ZQ_LINE(user_file_name, 53, Text, 12, "USERS.BBS"),
    ZQ_LINE(shell_program, 12, Text, 36, "C:\\COMMAND"),
    ZQ_LINE(shell_password, 67, Text, 14, "KNOTWEED"),
    ZQ_LINE(board_name, 65, Text, 36, "ZQ-BBS Bulletin Board"),
    ZQ_LINE(screen_write_type, 66, Letter, 0, "Y"),
    ZQ_LINE(check_snow, 487, YesNo, 0, "N"),
    ZQ_LINE(upload_bonus_divisor, 79, Dec, 0, "50"),
    ZQ_LINE(printer_number, 8, Dec, 0, "1"),
    ZQ_LINE(auto_exit_hour, 6, Long, 0, "0"),
    ZQ_LINE(transfer_start_wait, 7, Dec, 0, "90"),
    ZQ_LINE(screen_blank_delay, 54, Long, 0, "0"),
    ZQ_LINE(command_line_part1, 17, Text, 36, "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,"),
    ZQ_LINE(command_line_part2, 34, Text, 36, "R,S,T,U,V,W,X,Y,Z,!,@,#,$,%,^"),
    ZQ_LINE(logoff_prompt, 39, Text, 36, "Leave a comment for the SYSOP (Y/N)?"),
    ZQ_LINE(allow_lan_chat, 489, YesNo, 0, "N"),
    ZQ_LINE(node_number, 376, Dec, 0, "01"),
    ZQ_LINE(sysop_name, 200, Text, 34, "SYSOP"),
    ZQ_LINE(sysop_available_start, 195, Long, 0, "1800"),
    ZQ_LINE(sysop_available_stop, 196, Long, 0, "2200"),
    ZQ_LINE(allow_comments, 241, YesNo, 0, "Y"),
    ZQ_LINES(function_key_text, 705, 32, Text, 25, 0, "NONE"),
};

#undef ZQ_LINE
#undef ZQ_LINES

// Whether a rule's way of reading suits the type of its field.
constexpr bool target_suits(const LineRule& rule) {
    // The position of the alternative held; a default-constructed variant, as unused() makes it,
    // holds the first one.
    const std::size_t held = rule.target.index();
    if (held == 0) return true;   // read and not used
    switch (rule.read_as) {
    case ReadAs::Text:
    case ReadAs::Path:
    case ReadAs::ColourString:
    case ReadAs::Extension: return std::holds_alternative<ElementOf<std::string>>(rule.target);
    case ReadAs::YesNo:
    case ReadAs::YesNoInverted: return std::holds_alternative<ElementOf<bool>>(rule.target);
    case ReadAs::Letter: return std::holds_alternative<ElementOf<char>>(rule.target);
    case ReadAs::Attribute: return std::holds_alternative<ElementOf<std::uint16_t>>(rule.target);
    // The numeric ways of reading accept four integer types; a field of another type, such as a
    // plain bool, fails here and stops the build.
    default:
        return std::holds_alternative<ElementOf<std::uint8_t>>(rule.target) ||
               std::holds_alternative<ElementOf<std::int16_t>>(rule.target) ||
               std::holds_alternative<ElementOf<std::uint16_t>>(rule.target) ||
               std::holds_alternative<ElementOf<std::int32_t>>(rule.target);
    }
}

// The values of a default that lists one per line ("A|B|C"): 1 for a default shared by every line.
constexpr std::size_t default_values(std::string_view value) {
    // Two bars in "31-1|32|36" make three values. A default can therefore not contain a bar of its
    // own.
    return static_cast<std::size_t>(std::count(value.begin(), value.end(), '|')) + 1;
}

// The value of the line'th line (from 0) of the rule's run.
constexpr std::string_view nth_default(const LineRule& rule, std::size_t line) {
    std::string_view value = rule.default_value;
    if (default_values(value) == 1) return value;
    for (; line > 0; --line) value.remove_prefix(value.find('|') + 1);
    return value.substr(0, value.find('|'));
}

// Line number -> rule number + 1, checked at compile time: a run that overruns its field, a field of
// the wrong type, a default that is not one value or one per line, a line read by two rules or a line
// read by none stops the build.
constexpr auto kRuleOfLine = [] {
    // One element more than there are lines, so a line number is the index itself. 0 means that no
    // rule has claimed the line yet, which is why rule numbers are stored plus 1.
    std::array<std::uint16_t, kConfigLineCount + 1> index{};
    for (std::size_t rule = 0; rule < kRules.size(); ++rule) {
        const LineRule& run = kRules[rule];
        // The section_name run from element 40 with 40 lines ends at 80, exactly the size of the
        // array; one line more would be refused. A throw reached during constant evaluation is a
        // compile error, so none of these can happen at run time.
        if (run.first_index + run.line_count > run.element_count) throw "configuration rule overruns its field";
        if (!target_suits(run)) throw "configuration rule reads into a field of the wrong type";
        const std::size_t defaults = default_values(run.default_value);
        if (defaults != 1 && defaults != run.line_count) throw "configuration rule with a default per line missing";
        for (std::size_t line = 0; line < run.line_count; ++line) {
            // apply_config_value skips empty values, so an empty default would not reach its
            // field.
            if (nth_default(run, line).empty()) throw "configuration rule with an empty default";
        }
        for (std::size_t line = run.first_line; line < run.first_line + run.line_count; ++line) {
            if (line < 1 || line > kConfigLineCount) throw "configuration rule outside the file";
            if (index[line] != 0) throw "configuration line read by two rules";
            index[line] = static_cast<std::uint16_t>(rule + 1);
        }
    }
    // A line that fills no field still needs an unused entry, or this loop stops the build.
    for (std::size_t line = 1; line <= kConfigLineCount; ++line) {
        if (index[line] == 0) throw "configuration line read by no rule";
    }
    return index;
}();

// Characters dropped from the end of a value: semicolon, space and codes 0 to 15, which include
// tab, CR and LF. The unsigned cast matters: where char is signed, CP437 bytes from 128 up would
// be negative and be trimmed as well.
constexpr bool is_trimmed(char character) {
    const auto code = static_cast<unsigned char>(character);
    return character == ';' || character == ' ' || code <= 15;
}

// Space and codes 9 to 13, the set that C's isspace accepts in the default locale; they are
// skipped in front of a number.
constexpr bool is_blank(char character) {
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// Returns -1 for a character that is no digit in the base: 'a' gives 10, which passes for base 16
// and fails for base 10.
constexpr int digit_value(char character, int base) {
    int value = -1;
    if (character >= '0' && character <= '9') value = character - '0';
    else if (character >= 'a' && character <= 'f') value = character - 'a' + 10;
    else if (character >= 'A' && character <= 'F') value = character - 'A' + 10;
    return value < base ? value : -1;
}

// Upper-cases the text only, so the literal must stay in capitals. The length is tested first
// because std::equal takes as many characters from the literal as the text has.
bool is_none(std::string_view text) {
    return text.size() == 4 && std::equal(text.begin(), text.end(), "NONE",
                                          [](char a, char b) { return platform::upper_case(a) == b; });
}

// Stores into the rule's element whatever of the converted forms suits its type.
struct Converted {
    std::string text;
    bool yes = false;
    char letter = 0;
    // Wide enough for the whole range of parse_config_number, -4294967295 to 4294967295, before
    // the field narrows it.
    std::int64_t number = 0;
};

// Calls the rule's accessor and picks the member of value by the type the accessor refers to, at
// compile time; a rule without a field holds std::monostate and is passed over. Numbers are
// narrowed here and nowhere earlier: 300 in a std::uint8_t level becomes 44, and 70000 in a
// std::uint16_t net number becomes 4464.
void store(const LineRule& rule, BbsConfig& config, std::size_t index, const Converted& value) {
    std::visit(
        [&](auto target) {
            if constexpr (!std::is_same_v<decltype(target), std::monostate>) {
                auto& field = target(config, index);
                using Field = std::remove_reference_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, std::string>) field = value.text;
                else if constexpr (std::is_same_v<Field, bool>) field = value.yes;
                else if constexpr (std::is_same_v<Field, char>) field = value.letter;
                // The field's width decides, as it did for the C integers: wraps, never traps.
                else field = static_cast<Field>(value.number);
            }
        },
        rule.target);
}

}  // namespace

// Cuts at a zero byte, then to 36 characters, then trims the end only. Leading blanks stay, and so
// does a semicolon inside the value: "2400 ; " becomes "2400", while "2400;fast" is returned
// unchanged.
std::string clean_config_value(std::string_view line_text) {
    line_text = line_text.substr(0, line_text.find('\0'));
    // The cut comes before the trimming, so blanks that end up last within the 36 characters go
    // too.
    line_text = line_text.substr(0, kConfigValueLength);
    while (!line_text.empty() && is_trimmed(line_text.back())) line_text.remove_suffix(1);
    // "none" or "None" becomes capitals here, which lets apply_config_value use plain comparisons.
    if (is_none(line_text)) return "NONE";
    return std::string(line_text);
}

// Reads leading blanks, a sign, an optional 0x for hex, then digits up to the first character that
// is none: "180 sec" gives 180. Without a single digit the result is nullopt, which the caller
// must keep apart from a real 0.
std::optional<std::int64_t> parse_config_number(std::string_view value, NumberKind kind) {
    if (kind == NumberKind::None) return std::nullopt;
    const int base = kind == NumberKind::Hex ? 16 : 10;
    std::size_t at = 0;
    while (at < value.size() && is_blank(value[at])) ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) negative = value[at++] == '-';
    // The prefix counts only with a hex digit behind it. "0x02f8" gives 0x2f8, while "0x" alone is
    // read as the digit 0 followed by a stop at the x.
    const bool hex_prefix = base == 16 && at + 2 < value.size() && value[at] == '0' &&
                            (value[at + 1] == 'x' || value[at + 1] == 'X') && digit_value(value[at + 2], 16) >= 0;
    if (hex_prefix) at += 2;
    // Magnitudes stick at this limit instead of growing: "99999999999" gives 4294967295. Clamping
    // after every digit also keeps the 64-bit product from overflowing, however long the text is.
    constexpr std::uint64_t kLimit = 0xFFFFFFFFu;
    std::uint64_t magnitude = 0;
    bool any_digit = false;
    for (; at < value.size(); ++at) {
        const int digit = digit_value(value[at], base);
        if (digit < 0) break;
        any_digit = true;
        magnitude = std::min<std::uint64_t>(kLimit, magnitude * static_cast<std::uint64_t>(base) +
                                                        static_cast<std::uint64_t>(digit));
    }
    if (!any_digit) return std::nullopt;
    const auto number = static_cast<std::int64_t>(magnitude);
    return negative ? -number : number;
}

// Converts one cleaned value and stores it in its field. A line number outside the file or an
// empty value changes nothing, so the field keeps what it held, and numbers is left alone too.
void apply_config_value(BbsConfig& config, std::size_t line_number, std::string_view value,
                        NumberMemory& numbers) {
    const LineRule* rule = config_line_rule(line_number);
    if (rule == nullptr || value.empty()) return;
    const std::size_t index = rule->first_index + (line_number - rule->first_line);

    // Yes/no looks at the first character as read, before a lone letter is upper-cased.
    const char first_as_read = value.front();
    std::string text(value);
    if (text.size() == 1 && !keeps_case(line_number)) text[0] = platform::upper_case(text[0]);

    Converted converted;
    const NumberKind kind = number_kind(rule->read_as);
    if (kind != NumberKind::None) {
        auto& previous = numbers.previous[static_cast<std::size_t>(kind)];
        // The memory for this kind changes only when a number was read, so a run of unreadable
        // lines keeps repeating the last good one.
        if (const auto parsed = parse_config_number(text, kind)) {
            // Without a number, lines up to 128 and hex lines on any line number take the last
            // number of the same kind; other lines fall back to the 0 that Converted starts with.
            converted.number = previous = *parsed;
        } else if (line_number <= 128 || kind == NumberKind::Hex) {
            converted.number = previous;
        }
    }
    switch (rule->read_as) {
    case ReadAs::Text: converted.text = text.substr(0, rule->capacity); break;
    case ReadAs::Path:
        // Neither the value nor the capacity of a path rule is 0, so the text is not empty and
        // back() below is valid. The backslash is added after the cut and so is not lost to it.
        converted.text = text.substr(0, rule->capacity);
        // "NONE" marks an unused path and must stay recognisable.
        if (converted.text != "NONE" && converted.text.back() != '\\') converted.text += '\\';
        break;
    case ReadAs::ColourString:
        converted.text = text.substr(0, rule->capacity);
        // "31-1" becomes "31;1", the separator that ANSI colour sequences expect between
        // parameters.
        std::replace(converted.text.begin(), converted.text.end(), '-', ';');
        break;
    // Compared before the cut: at a capacity of 3 the marker would shrink to "NON" and pass for an
    // extension.
    case ReadAs::Extension: converted.text = text == "NONE" ? std::string() : text.substr(0, rule->capacity); break;
    // Moves the low byte into the high byte: 14 becomes 0x0E00. Only the converted copy is
    // shifted; the number memory keeps the plain 14 for later lines.
    case ReadAs::Attribute: converted.number = (converted.number & 0xFF) << 8; break;
    // Only a capital Y in first place means yes; "y" and "N" both give false here, and both give
    // true for the inverted form below.
    case ReadAs::YesNo: converted.yes = first_as_read == 'Y'; break;
    case ReadAs::YesNoInverted: converted.yes = first_as_read != 'Y'; break;
    // Takes the letter from text, not from first_as_read: a lone "e" arrives as 'E' unless
    // keeps_case holds for the line, whereas "echo" gives 'e'.
    case ReadAs::Letter: converted.letter = text.front(); break;
    // The number is already in converted. Naming these cases instead of writing a default lets a
    // compiler that checks enum switches point out a new ReadAs value.
    case ReadAs::Hex:
    case ReadAs::Dec:
    case ReadAs::UnsignedDec:
    case ReadAs::Long: break;
    }
    store(*rule, config, index, converted);
}

// A view of the static table, valid for the whole run of the program. Entries come in table order,
// not in order of line number.
std::span<const LineRule> config_line_rules() { return kRules; }

// The view points into a string literal and so needs no owner. A line outside 1 to 1123 gives an
// empty view, which cannot be mistaken for a default because the build refuses empty ones.
std::string_view config_line_default(std::size_t line_number) {
    const LineRule* rule = config_line_rule(line_number);
    return rule == nullptr ? std::string_view{} : nth_default(*rule, line_number - rule->first_line);
}

// The reverse of the index sum in apply_config_value, with elements counted from 1. Element 13 of
// section_name skips the runs that end at 1 and 10, matches the one starting at index 10, and
// gives 68 + (13 - 1 - 10) = 70. Names of unused lines are found as well; an unknown name or an
// element beyond the runs gives nullopt.
std::optional<std::size_t> config_line_of(std::string_view field_name, std::size_t element) {
    if (element < 1) return std::nullopt;
    for (const LineRule& rule : kRules) {
        if (field_name != rule.field_name || element <= rule.first_index ||
            element > std::size_t{rule.first_index} + rule.line_count)
            continue;
        return rule.first_line + (element - 1 - rule.first_index);
    }
    return std::nullopt;
}

namespace {

// Accepts digits only, over the full length: from_chars takes no blanks or plus sign, reports a
// number too large for the type, and leaves end short of the text for "12x".
std::optional<std::size_t> whole_number(std::string_view text) {
    std::size_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace

std::optional<std::size_t> config_setting_line(std::string_view setting) {
    if (auto line = whole_number(setting)) {
        if (*line >= 1 && *line <= kConfigLineCount) return line;
        // A number outside the file ends the search here; it is not tried as a field name.
        return std::nullopt;
    }
    std::size_t element = 1;
    if (auto open = setting.find('['); open != std::string_view::npos) {
        if (setting.back() != ']') return std::nullopt;
        // The text between the brackets. The last character is a ']' behind the '[', so the size
        // is at least open + 2 and the subtraction cannot wrap; "[]" leaves an empty text, which
        // whole_number refuses.
        auto number = whole_number(setting.substr(open + 1, setting.size() - open - 2));
        if (!number) return std::nullopt;
        element = *number;
        setting = setting.substr(0, open);
    }
    return config_line_of(setting, element);
}

// The range test guards the table access. Within the range the result is not null and the
// subtraction below cannot wrap, because a line without a rule would have stopped the build. The
// pointer refers to the static table, so callers neither own nor free it.
const LineRule* config_line_rule(std::size_t line_number) {
    if (line_number < 1 || line_number > kConfigLineCount) return nullptr;
    return &kRules[kRuleOfLine[line_number] - 1];
}

}  // namespace zq::core
