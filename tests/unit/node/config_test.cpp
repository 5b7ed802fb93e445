/*
 * Exercises the configuration reader by changing numbered lines of the default file and checking
 * the settings that come out. ConfigFile holds the lines, joins them into one text and hands that
 * to parse_configuration, which returns either a BbsConfig or an error with an exit code and
 * message, and can draw a banner on a ScreenBuffer. Most tests run a table of values through this
 * path to pin down how text is cleaned, cut, converted and range-checked. Others check the rule
 * table that ties a line number to a field and element, reading from a host file, and what a
 * reload may change.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "node/config.h"
#include "node/config_defaults.h"
#include "node/config_lines.h"
#include "node/config_loader.h"
#include "platform/screen_buffer.h"
#include "text_matchers.h"

namespace zq::core {
namespace {

using zq::testing::screen_text;
using namespace std::string_literals;

// A default configuration with some lines changed.
class ConfigFile {
public:
    ConfigFile() : lines_(default_configuration_lines()) {}
    ConfigFile& set(std::size_t line, std::string value) {
        lines_.at(line - 1) = std::move(value);
        return *this;
    }
    std::vector<std::string>& lines() { return lines_; }
    std::string text() const { return join_configuration_lines(lines_); }

    Result<BbsConfig, ConfigError> parse(const LoadOptions& options = {},
                                         platform::ScreenBuffer* banner = nullptr) const {
        return parse_configuration(text(), "ZQ-BBS.CFG", options, banner);
    }
    // A failed parse is recorded as a test failure with its message, and an empty BbsConfig is
    // returned so that the test can go on. Use parse() where a failure is the expected result.
    BbsConfig load(const LoadOptions& options = {}) const {
        auto result = parse(options);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return result.ok() ? result.value() : BbsConfig{};
    }

private:
    std::vector<std::string> lines_;
};

BbsConfig load_line(std::size_t line, std::string value) { return ConfigFile().set(line, std::move(value)).load(); }

TEST(ConfigTest, DefaultFileGivesTheNewBoardSettings) {
    const BbsConfig config = ConfigFile().load();
    EXPECT_EQ(config.lines.size(), kConfigLineCount);
    EXPECT_EQ(config.modem_port, 2);
    // The port settings belong together: 0x02f8 is the usual address of COM2, IRQ 3 arrives at
    // vector 8 + 3 = 0x0b, and 0xf7 is the mask with bit 3 alone clear.
    EXPECT_EQ(config.uart_base_address, 0x02f8);
    EXPECT_EQ(config.interrupt_vector, 0x0b);
    EXPECT_EQ(config.interrupt_mask, 0xf7);
    EXPECT_EQ(config.irq_number, 3);
    EXPECT_FALSE(config.use_resident_driver);
    EXPECT_EQ(config.modem_init_string, "AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0");
    EXPECT_EQ(config.modem_init_working, config.modem_init_string);
    EXPECT_EQ(config.max_baud_rate, 2400);
    EXPECT_EQ(config.baud_index, 2);
    EXPECT_EQ(config.node_number, 1);
    EXPECT_EQ(config.mail_section_count, 1);
    EXPECT_EQ(config.section_name[0], "General Mail");
    EXPECT_EQ(config.section_name[79], "NONE");
    EXPECT_EQ(config.section_kind[0], 'L');
    EXPECT_EQ(config.section_kind[79], 'L');
    EXPECT_EQ(config.level_time_limit[0], 45);
    EXPECT_EQ(config.level_time_limit[9], 280);
    EXPECT_EQ(config.level_transfer_ratio[9], 999);
    EXPECT_EQ(config.level_daily_kb[3], 5000);
    EXPECT_EQ(config.level_calls_per_day[2], 5);
    EXPECT_EQ(config.bbs_path, "C:\\ZQ-BBS\\");
    EXPECT_EQ(config.download_path[0], "C:\\FILES\\");
    EXPECT_EQ(config.download_path[1], "D:\\FILES\\");
    EXPECT_EQ(config.download_path[2], "NONE");
    EXPECT_EQ(config.user_file_name, "USERS.BBS");
    EXPECT_EQ(config.ansi_bulletin_colour, "36;1");
    EXPECT_EQ(config.ansi_dir_colour[0], "31;1");
    // Local colours hold the screen attribute in the high byte, ready to be combined with a
    // character in the low byte: attribute 14 is 0x0E, stored as 0x0E00.
    EXPECT_EQ(config.local_help_colour, 0x0E00);
    EXPECT_EQ(config.door_key[0], "0");
    EXPECT_EQ(config.illegal_extension[0], "");
    EXPECT_EQ(config.illegal_name_fragment[0], "NONE");
    EXPECT_EQ(config.upload_bonus_divisor, 2);
    EXPECT_EQ(config.sysop_available_start, 1800);
    EXPECT_EQ(config.repack_purge_level, 1000);
    EXPECT_EQ(config.directory_file_count, 18);
    EXPECT_EQ(config.origin_line, " * Origin:  (0:0/0)\r");
    EXPECT_EQ(config.command_prompt, "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,!,@,#,$,%,^");
    EXPECT_EQ(config.sysop_name_upper, "SYSOP");
    EXPECT_EQ(config.tear_line, "\r--- ZQ-BBS V3.0Dr\r");
    EXPECT_EQ(config.message_buffer_size, 8500u);
    EXPECT_EQ(config.transmit_buffer_size, 512);
    EXPECT_EQ(config.config_file_name, "ZQ-BBS.CFG");
    EXPECT_EQ(config.multitasker, Multitasker::None);
}

TEST(ConfigTest, DefaultTextIsTheEditorsLayout) {
    const std::string text = default_configuration_text("CALLERS.DAT");
    std::size_t line_ends = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++line_ends;
    EXPECT_EQ(line_ends, kConfigLineCount);
    // The first line feed must be the second half of the first CR LF pair, so no bare line feed
    // comes before it.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(text.substr(text.size() - 3), "0\r\n");
    const auto lines = default_configuration_lines("CALLERS.DAT");
    EXPECT_EQ(lines[52], "CALLERS.DAT");
    for (const std::string& line : lines) {
        // Cleaning must leave a default as it is; otherwise a file written from the defaults would
        // load back with different values.
        EXPECT_EQ(clean_config_value(line), line) << "a default the reader would change: " << line;
    }
}

// Each piece of a split array lands on its own elements.
TEST(ConfigTest, SplitArraysFillTheirElementsInOrder) {
    struct Case {
        std::size_t line;
        std::string (*field)(const BbsConfig&);
    };
    const Case cases[] = {
        {50, [](const BbsConfig& c) { return c.section_name[9]; }},
        {68, [](const BbsConfig& c) { return c.section_name[10]; }},
        {152, [](const BbsConfig& c) { return c.section_name[39]; }},
        {937, [](const BbsConfig& c) { return c.section_name[40]; }},
        {976, [](const BbsConfig& c) { return c.section_name[79]; }},
        {500, [](const BbsConfig& c) { return c.download_path[0]; }},
        {498, [](const BbsConfig& c) { return c.download_path[1]; }},
        {61, [](const BbsConfig& c) { return c.download_path[3]; }},
        {174, [](const BbsConfig& c) { return c.download_path[5]; }},
        {496, [](const BbsConfig& c) { return c.conference_path[5]; }},
        {549, [](const BbsConfig& c) { return c.conference_path[6]; }},
        {92, [](const BbsConfig& c) { return c.door_program[5]; }},
        {563, [](const BbsConfig& c) { return c.door_program[6]; }},
        {630, [](const BbsConfig& c) { return c.door_password[39]; }},
        {124, [](const BbsConfig& c) { return c.protocol_name[3]; }},
        {441, [](const BbsConfig& c) { return c.protocol_name[4]; }},
        {446, [](const BbsConfig& c) { return c.protocol_upload_command[5]; }},
        {736, [](const BbsConfig& c) { return c.function_key_text[31]; }},
        {16, [](const BbsConfig& c) { return c.ansi_dir_colour[2]; }},
        {17, [](const BbsConfig& c) { return c.command_line_part1; }},
        {246, [](const BbsConfig& c) { return c.origin_half2; }},
    };
    for (const Case& c : cases) {
        // The line number in the marker shows which line a wrong value came from. At five
        // characters at most, as in X976 and its backslash, it is short enough not to be cut in
        // the fields listed.
        const std::string marker = "X" + std::to_string(c.line) + "\\";   // a path needs no backslash added
        EXPECT_EQ(c.field(load_line(c.line, marker)), marker) << "line " << c.line;
    }
    ConfigFile file;
    file.set(1076, "7").set(997, "3").set(1116, "9").set(1122, "4").set(1123, "5").set(996, "6");
    file.set(736, "0").set(776, "E").set(816, "1234").set(856, "4321").set(631, "Y").set(534, "12");
    const BbsConfig config = file.load();
    EXPECT_EQ(config.section_min_level[0], 3);
    EXPECT_EQ(config.section_min_level[79], 7);
    EXPECT_EQ(config.door_min_level[39], 9);
    EXPECT_EQ(config.download_path_level[5], 4);
    EXPECT_EQ(config.upload_path_level, 5);
    EXPECT_EQ(config.conference_min_level[19], 6);
    EXPECT_EQ(config.section_kind[79], 'E');
    EXPECT_EQ(config.section_echo_net[79], 1234);
    EXPECT_EQ(config.section_echo_node[79], 4321);
    EXPECT_TRUE(config.door_exit_flag[6]);
    EXPECT_EQ(config.conference_mail_section[19], 12);
}

// zqcfg and the tests name lines by field: every line has a name of its own, and back.
TEST(ConfigTest, EveryLineIsNamedByItsFieldAndElement) {
    for (std::size_t line = 1; line <= kConfigLineCount; ++line) {
        const LineRule* rule = config_line_rule(line);
        ASSERT_NE(rule, nullptr);
        const std::size_t element = rule->first_index + (line - rule->first_line) + 1;
        EXPECT_EQ(config_line_of(rule->field_name, element), line) << rule->field_name << "[" << element << "]";
    }
    struct Case {
        const char* field;
        std::size_t element;
        std::optional<std::size_t> line;
    };
    // Elements count from 1 here, so 0 and 81 both fall outside the 80 section names, and a single
    // setting such as board_name has element 1 alone. An unknown name or element gives no line
    // instead of a nearby one.
    const Case cases[] = {
        {"board_name", 1, 65},         {"section_name", 11, 68},        {"download_path", 2, 498},
        {"section_flow_flags", 41, 857}, {"section_name", 0, std::nullopt}, {"section_name", 81, std::nullopt},
        {"board_name", 2, std::nullopt}, {"no_such_field", 1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(config_line_of(c.field, c.element), c.line) << c.field << " " << c.element;
    EXPECT_EQ(config_line_default(20), "45");   // a default given per line
    EXPECT_EQ(config_line_default(29), "280");
    EXPECT_EQ(config_line_default(1124), "");
}

TEST(ConfigTest, ShortFileIsPrematureEnd) {
    // Nothing at all, a stop after four lines and a file short of just its last value must all
    // give the same error; a partly filled configuration is not returned.
    for (std::size_t keep : {std::size_t{0}, std::size_t{4}, kConfigLineCount - 1}) {
        ConfigFile file;
        file.lines().resize(keep);
        const auto result = file.parse();
        ASSERT_FALSE(result.ok()) << keep;
        EXPECT_EQ(result.error().exit_code, ExitCode::ConfigurationEnded);
        EXPECT_EQ(result.error().message, "Premature End of File or Empty Line Found -- Abort\n");
    }
}

TEST(ConfigTest, LinesThatAreNoValueAreSkipped) {
    ConfigFile file;
    file.lines().insert(file.lines().begin() + 10, {"", "   ", ";;", "\t", std::string(1, '\x0f')});
    file.lines().insert(file.lines().begin(), "");
    file.lines().push_back("");
    const BbsConfig config = file.load();
    EXPECT_EQ(config.new_caller_level, 1);
    EXPECT_EQ(config.shell_program, "C:\\COMMAND");
    EXPECT_EQ(config.upload_path_level, 0);
}

TEST(ConfigTest, AcceptsEveryLineEnd) {
    const auto lines = default_configuration_lines();
    // With last_end false the final value is ended by the end of the text alone, and it must still
    // be read.
    const auto joined = [&](std::string_view end, bool last_end) {
        std::string text;
        for (std::size_t at = 0; at < lines.size(); ++at) {
            text += lines[at];
            if (at + 1 < lines.size() || last_end) text += end;
        }
        return text;
    };
    for (const std::string& text : {joined("\n", true), joined("\r", true), joined("\r\n", false),
                                    joined("\n", false), joined("\r", false)}) {
        const auto result = parse_configuration(text, "X", {}, nullptr);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->upload_path_level, 0);
        EXPECT_EQ(result->board_name, "ZQ-BBS Bulletin Board");
    }
    // Trailing lines after the last value are ignored; a Ctrl-Z ends the file as under DOS.
    EXPECT_TRUE(parse_configuration(joined("\r\n", true) + "junk\r\n", "X", {}, nullptr).ok());
    EXPECT_TRUE(parse_configuration(joined("\r\n", true) + "\x1a", "X", {}, nullptr).ok());
    std::string cut = joined("\r\n", true);
    // The text ends in "0", CR, LF, so three characters from the end is just before the last
    // value. The Ctrl-Z hides that value and leaves the file one short.
    cut.insert(cut.size() - 3, "\x1a");
    EXPECT_EQ(parse_configuration(cut, "X", {}, nullptr).error().exit_code, ExitCode::ConfigurationEnded);
}

TEST(ConfigTest, LongLineIsOneValue) {
    // Anything past 84 characters once spilled into the following lines and shifted every setting.
    const BbsConfig config = ConfigFile().set(10, std::string(200, 'A')).load();
    // A value keeps 36 characters, so 164 of the 200 letters are dropped, and the two settings
    // checked next still come from their own lines.
    EXPECT_EQ(config.modem_on_hook_string, std::string(36, 'A'));
    EXPECT_EQ(config.new_caller_level, 1);
    EXPECT_EQ(config.shell_program, "C:\\COMMAND");
}

TEST(ConfigTest, ValuesAreTrimmedAndCut) {
    struct Case {
        std::string value;
        std::string expected;
    };
    // The first row fixes the order of the steps. Its 40 characters are cut to 36, which leaves 30
    // letters and 6 spaces, and then the end is trimmed to 30 letters; trimming first would leave
    // the spaces in place. Trailing semicolons, tabs and control characters go as well. The s
    // suffix on the NUL row is needed because a plain literal would already end at the NUL before
    // reaching the reader.
    const Case cases[] = {
        {std::string(30, 'x') + "      " + "yyyy", std::string(30, 'x')},    // 40 characters keep 36
        {"ATH1M ;; \t\x01", "ATH1M"},
        {"none", "NONE"},
        {"NoNe ;", "NONE"},
        {"a", "A"},                       // a lone character is upper-cased
        {"ab", "ab"},
        {"AT\0Z"s, "AT"},                 // the C reader stopped at a NUL
        {"\xb0\xb1\xb2", "\xb0\xb1\xb2"}, // CP437 bytes stay, even at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_line(13, c.value).modem_off_hook_string, c.expected) << c.value;
    }
    // Raw values keep what was read, before the lone-letter upper-casing.
    EXPECT_EQ(load_line(13, "a").lines[12], "a");
}

TEST(ConfigTest, TextFieldsAreCutToTheirCapacity) {
    ConfigFile file;
    // These values fit the general limit of 36 characters, so what shortens them is the capacity
    // of the field: 26 for a section name, 12 for a door program, 8 for a door password and 3 for
    // a door key.
    file.set(41, std::string(30, 'S')).set(87, "ABCDEFGHIJKLMNO").set(115, "PASSWORD99").set(665, "ABCD");
    file.set(53, "LONGUSERFILE.BBS").set(377, "COMX").set(378, "none").set(705, std::string(30, 'F'));
    file.set(200, std::string(36, 's'));
    const BbsConfig config = file.load();
    EXPECT_EQ(config.section_name[0], std::string(26, 'S'));
    EXPECT_EQ(config.door_program[0], "ABCDEFGHIJKL");
    EXPECT_EQ(config.door_password[0], "PASSWORD");
    EXPECT_EQ(config.door_key[0], "ABC");
    // The cut counts characters and knows nothing of extensions: the 12 letters before the dot
    // fill the field, and ".BBS" is lost.
    EXPECT_EQ(config.user_file_name, "LONGUSERFILE");
    EXPECT_EQ(config.illegal_extension[0], "COM");
    // An unused extension becomes empty text, whereas an unused name fragment or path keeps the
    // word NONE.
    EXPECT_EQ(config.illegal_extension[1], "");
    EXPECT_EQ(config.function_key_text[0], std::string(25, 'F'));
    EXPECT_EQ(config.sysop_name, std::string(34, 's'));
    // The upper-case copy has the same limit as the name itself, so 36 letters become 34 in both.
    EXPECT_EQ(config.sysop_name_upper, std::string(34, 'S'));
}

TEST(ConfigTest, YesNoAndLetters) {
    struct Case {
        std::string value;
        bool yes;
    };
    // The first character decides, and it must be a capital Y: "Yes" counts and "yes" does not. A
    // lone "y" fails too, so these lines do not get the upper-casing that a lone letter gets in
    // text fields.
    for (const Case& c : {Case{"Y", true}, Case{"Yes", true}, Case{"y", false}, Case{"yes", false},
                          Case{"N", false}, Case{"1", false}}) {
        const BbsConfig config = ConfigFile().set(30, c.value).set(490, c.value).load();
        EXPECT_EQ(config.closed_board, c.yes) << c.value;
        EXPECT_EQ(config.use_resident_driver, !c.yes) << c.value;
    }
    ConfigFile file;
    // What happens to a lower-case letter depends on the field. The screen type, repack option and
    // door key raise a lone letter, while the section kinds keep it as written, so 'e' and 'E'
    // remain different kinds.
    file.set(66, "y").set(112, "d").set(201, "e").set(737, "n").set(240, "N").set(665, "a");
    const BbsConfig config = file.load();
    EXPECT_EQ(config.screen_write_type, 'Y');
    EXPECT_EQ(config.repack_option, 'D');
    EXPECT_EQ(config.section_kind[0], 'e');
    EXPECT_EQ(config.section_kind[40], 'n');
    EXPECT_EQ(config.section_kind[39], 'N');
    EXPECT_EQ(config.door_key[0], "A");
    // With two characters there is no lone letter to raise, so the option is the first character
    // as written.
    EXPECT_EQ(load_line(112, "dx").repack_option, 'd');
}

TEST(ConfigTest, ColourStrings) {
    // A dash separates colour codes just as a semicolon does, and the separator left at the end is
    // dropped.
    EXPECT_EQ(load_line(83, "36-1;").ansi_bulletin_colour, "36;1");
    EXPECT_EQ(load_line(14, "1-33-44").ansi_dir_colour[0], "1;33;44");
    EXPECT_EQ(load_line(80, "15").local_help_colour, 0x0F00);
    // 300 is 0x12C; shifted up by eight bits and held in 16, it loses the 1 and leaves 0x2C00.
    EXPECT_EQ(load_line(82, "300").local_callers_colour, 0x2C00);   // kept in the high byte
}

TEST(ConfigTest, NumbersByKind) {
    struct Case {
        std::string value;
        NumberKind kind;
        std::optional<std::int64_t> number;
    };
    // Reading stops at the first character that is no digit, so "12abc" is 12, and text without a
    // digit gives no number, which the loader must tell apart from 0. A bare "0x" still counts as
    // 0. Long values stop at 0xFFFFFFFF, with the sign applied afterwards, so the lowest result is
    // -0xFFFFFFFF and needs more than 32 bits.
    const Case cases[] = {
        {"0x02f8", NumberKind::Hex, 0x2f8}, {"0X3F8", NumberKind::Hex, 0x3f8}, {"2f8", NumberKind::Hex, 0x2f8},
        {"10", NumberKind::Hex, 16},        {"0x", NumberKind::Hex, 0},        {"xyz", NumberKind::Hex, std::nullopt},
        {" -12", NumberKind::Dec, -12},     {"+7", NumberKind::Dec, 7},        {"12abc", NumberKind::Dec, 12},
        {"abc", NumberKind::Dec, std::nullopt}, {"-", NumberKind::Dec, std::nullopt},
        {"99999999999999999999999", NumberKind::Long, 0xFFFFFFFF},
        {"-99999999999999999999999", NumberKind::Long, -0xFFFFFFFFLL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_config_number(c.value, c.kind), c.number) << c.value;
    }
    ConfigFile file;
    file.set(78, "10").set(488, "0x03f8").set(38, "38400").set(36, "3").set(247, "70000").set(997, "257");
    file.set(35, "40000");
    const BbsConfig config = file.load();
    EXPECT_EQ(config.irq_number, 16);
    EXPECT_EQ(load_line(78, "9").irq_number, 9);
    EXPECT_EQ(config.uart_base_address, 0x3f8);
    EXPECT_EQ(config.max_baud_rate, 38400);
    EXPECT_EQ(config.baud_index, 6);
    EXPECT_EQ(config.modem_port, 3);
    // 70000 - 65536 leaves 4464.
    EXPECT_EQ(config.host_net, 70000 & 0xFFFF);         // low 16 bits of a long
    // 257 is one more than a byte can count, so it wraps to 1.
    EXPECT_EQ(config.section_min_level[0], 1);           // one byte
    EXPECT_EQ(config.min_baud_rate, 40000 - 65536);      // signed 16 bits
}

TEST(ConfigTest, UnreadableNumbersTakeThePreviousOrZero) {
    // Lines 1-128 and hex lines fall back on the last number read the same way; others read 0.
    ConfigFile file;
    file.set(5, "2").set(7, "abc");          // dec after dec
    file.set(6, "x").set(54, "none");        // long with no earlier long, then after a failed one
    file.set(114, "0xf0").set(369, "zz").set(488, "?");   // hex lines after 128
    file.set(199, "abc");                    // dec after 128
    file.set(198, "many");                   // long after 128
    const BbsConfig config = file.load();
    EXPECT_EQ(config.transfer_start_wait, 2);
    EXPECT_EQ(config.auto_exit_hour, 0);
    EXPECT_EQ(config.screen_blank_delay, 0);
    EXPECT_EQ(config.interrupt_vector, 0xf0);
    EXPECT_EQ(config.uart_base_address, 0xf0);
    EXPECT_EQ(config.node_min_level, 0);
    EXPECT_EQ(config.repack_purge_level, 0);
    EXPECT_EQ(ConfigFile().set(6, "5").set(54, "x").load().screen_blank_delay, 5);
    EXPECT_EQ(ConfigFile().set(2, "0x1234").set(3, "?").load().transmit_buffer_segment, 0x1234);
}

TEST(ConfigTest, BackslashAddedOnlyOnItsLines) {
    ConfigFile file;
    file.set(52, "C:\\BBS").set(57, "D:\\UP").set(58, "C:\\HELP\\").set(60, "E:\\DL3").set(174, "E:\\DL6");
    file.set(491, "F:\\CONF1").set(496, "F:\\CONF6").set(549, "F:\\CONF7");
    file.set(497, "C:\\MSGS").set(499, "C:\\TEXT").set(500, "C:\\DL1").set(498, "C:\\DL2").set(61, "none");
    const BbsConfig config = file.load();
    EXPECT_EQ(config.bbs_path, "C:\\BBS\\");
    EXPECT_EQ(config.upload_path, "D:\\UP\\");
    // A path that already ends in a backslash does not get a second one.
    EXPECT_EQ(config.help_path, "C:\\HELP\\");
    EXPECT_EQ(config.download_path[2], "E:\\DL3\\");
    EXPECT_EQ(config.download_path[5], "E:\\DL6\\");
    EXPECT_EQ(config.conference_path[0], "F:\\CONF1\\");
    EXPECT_EQ(config.conference_path[5], "F:\\CONF6\\");
    EXPECT_EQ(config.conference_path[6], "F:\\CONF7");
    EXPECT_EQ(config.message_path, "C:\\MSGS");
    EXPECT_EQ(config.text_path, "C:\\TEXT");
    EXPECT_EQ(config.download_path[0], "C:\\DL1");
    EXPECT_EQ(config.download_path[1], "C:\\DL2");
    // An unused path stays recognisable as unused.
    EXPECT_EQ(config.download_path[3], "NONE");
    EXPECT_EQ(config.conference_path[1], "NONE");
}

TEST(ConfigTest, MessageBuffer) {
    struct Case {
        std::string segment;
        std::string lines;
        bool expanded_memory_present;
        int max_lines;
        std::uint32_t buffer;
    };
    const Case cases[] = {
        {"0", "50", true, 50, 8500},
        {"0", "798", true, 798, 798 * 82},
        {"0", "900", true, 798, 798 * 82},
        {"0", "-5", true, 0, 8500},
        {"1", "798", true, 599, 599 * 82},
        {"1", "50", true, 50, 8500},
        {"1", "798", false, 798, 0},   // not placed: the session start reports it
    };
    for (const Case& c : cases) {
        LoadOptions options;
        options.expanded_memory_present = c.expanded_memory_present;
        const BbsConfig config = ConfigFile().set(4, c.segment).set(19, c.lines).load(options);
        EXPECT_EQ(config.max_message_lines, c.max_lines) << c.segment << " " << c.lines;
        EXPECT_EQ(config.message_buffer_size, c.buffer) << c.segment << " " << c.lines;
        // This is what the buffer can hold, not the limit set for a message: 8500 / 82 is 103
        // lines even where max_message_lines is 50.
        EXPECT_EQ(config.message_buffer_lines, c.buffer / 82);
        EXPECT_EQ(config.message_buffer_in_expanded_memory, c.segment == "1" && c.expanded_memory_present);
    }
}

TEST(ConfigTest, DataBlockWithoutExpandedMemoryIsFatal) {
    LoadOptions options;
    options.expanded_memory_present = false;
    const auto result = ConfigFile().set(1, "1").parse(options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().exit_code, ExitCode::NoDataMemory);
    EXPECT_EQ(result.error().message, "Unable to Allocate Memory for BBS Data - Abort\n");
    EXPECT_TRUE(ConfigFile().set(1, "1").parse().ok());
}

TEST(ConfigTest, TransmitRingSize) {
    // From 2 to 6 the size is 512 shifted left by the value less 2, so 5 gives 512 * 8 = 4096.
    // Values outside that range fall back to 512.
    const std::pair<const char*, int> cases[] = {{"0", 512}, {"2", 512}, {"3", 1024}, {"4", 2048},
                                                 {"5", 4096}, {"6", 8192}, {"7", 512}, {"-1", 512}};
    for (const auto& [value, size] : cases) EXPECT_EQ(load_line(439, value).transmit_buffer_size, size) << value;
}

TEST(ConfigTest, FrontEndRateReplacesMaximum) {
    struct Case {
        const char* front_end;
        const char* lock;
        std::uint16_t rate;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"Y", "N", 9600, 9600}, {"Y", "N", 38400, 38400}, {"Y", "Y", 9600, 2400},
        {"N", "N", 9600, 2400}, {"Y", "N", 2000, 2400},   {"Y", "N", 9999, 2400},
    };
    for (const Case& c : cases) {
        LoadOptions options;
        options.command_line_rate = c.rate;
        platform::ScreenBuffer screen;
        const auto result = ConfigFile().set(37, c.front_end).set(440, c.lock).parse(options, &screen);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->max_baud_rate, c.expected) << c.rate;
        // The banner shows the configured rate.
        EXPECT_EQ(screen_text(screen, 20, 29, 25), "Maximum Baud Rate:   2400");
    }
    LoadOptions options;
    options.command_line_rate = 9600;
    // The index is worked out after the rate is replaced: 4 belongs to 9600, where the configured
    // 2400 would give 2.
    EXPECT_EQ(ConfigFile().set(37, "Y").load(options).baud_index, 4);
    // 14400 gets the same index as 9600, and a rate as low as 100 gets 0, so the index alone does
    // not tell the exact rate.
    EXPECT_EQ(load_line(38, "14400").baud_index, 4);
    EXPECT_EQ(load_line(38, "100").baud_index, 0);
}

TEST(ConfigTest, BannerCells) {
    platform::ScreenBuffer screen;
    // Old text outside the banner's own rows shows whether the screen is cleared first; the same
    // nine cells are checked for blanks below.
    screen.write_text(5, 5, "left over", 0x07);
    ASSERT_TRUE(parse_configuration(default_configuration_text(), "NODE1.CFG", {}, &screen).ok());
    // A cell is the attribute in the high byte and the character in the low one: 0x0E with 0xCD,
    // the double horizontal line of CP437.
    for (int column = 0; column < 80; ++column) EXPECT_EQ(screen.cell(15, column), 0x0ECD) << column;
    const std::string loaded = "Configuration File Loaded:   NODE1.CFG";
    // The text has 29 + 9 = 38 characters, so centring starts it at column (80 - 38) / 2 = 21.
    // Column 20 must then be a plain blank, a space in attribute 0x07.
    const int loaded_column = static_cast<int>(80 - loaded.size()) / 2;
    EXPECT_EQ(screen_text(screen, 19, loaded_column, loaded.size()), loaded);
    EXPECT_EQ(screen.cell(19, loaded_column - 1), 0x0720);
    EXPECT_EQ(screen.cell(19, loaded_column) >> 8, 0x0E);
    EXPECT_EQ(screen_text(screen, 18, 29, 21), "ZQ-BBS Bulletin Board");
    EXPECT_EQ(screen_text(screen, 20, 29, 25), "Maximum Baud Rate:   2400");
    EXPECT_EQ(screen_text(screen, 21, 33, 18), "    comm port:   2");
    EXPECT_EQ(screen_text(screen, 22, 31, 18), "Single User System");
    EXPECT_EQ(screen.cell(22, 31) >> 8, 0x0E);
    EXPECT_EQ(screen_text(screen, 5, 5, 9), std::string(9, ' '));

    struct Case {
        const char* line5;
        Multitasker present;
        int column;
        std::string text;
    };
    const Case cases[] = {
        {"1", Multitasker::DesqView, 29, "Running Under DesqView"},
        {"2", Multitasker::DoubleDos, 29, "Running Under DoubleDOS"},
        {"0", Multitasker::DesqView, 31, "Single User System"},
        {"1", Multitasker::None, 31, "Single User System"},
    };
    for (const Case& c : cases) {
        LoadOptions options;
        options.multitasker_present = c.present;
        const auto result = ConfigFile().set(5, c.line5).parse(options, &screen);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(screen_text(screen, 22, c.column, c.text.size()), c.text);
        EXPECT_EQ(result->multitasker, c.line5 == std::string("0") ? Multitasker::None : c.present);
    }
    // A file name too long for a row starts at column 0 and stays on its row.
    ASSERT_TRUE(parse_configuration(default_configuration_text(), std::string(100, 'N'), {}, &screen).ok());
    // 29 + 100 characters are wider than the row, and centring them would give a negative column.
    // The row below is checked for blanks up to column 29, where its own text begins.
    EXPECT_EQ(screen_text(screen, 19, 0, 29), "Configuration File Loaded:   ");
    EXPECT_EQ(screen_text(screen, 20, 0, 29), std::string(29, ' '));
}

TEST(ConfigTest, FatalErrorClearsTheBanner) {
    platform::ScreenBuffer screen;
    // The banner has to be drawn first; on an empty screen the blank rows below would prove
    // nothing.
    ASSERT_TRUE(ConfigFile().parse({}, &screen).ok());
    ASSERT_FALSE(ConfigFile().set(36, "9").parse({}, &screen).ok());
    for (int row = 0; row < 25; ++row) EXPECT_EQ(screen_text(screen, row, 0, 80), std::string(80, ' ')) << row;
}

TEST(ConfigTest, PortAndNodeNumbersAreChecked) {
    // Ports 1 to 8 are accepted. A port that is too low gets the same "Too High" message and exit
    // code as 9.
    for (const char* port : {"0", "9", "-1", "junk"}) {
        const auto result = ConfigFile().set(36, port).parse();
        ASSERT_FALSE(result.ok()) << port;
        EXPECT_EQ(result.error().exit_code, ExitCode::PortTooHigh);
        EXPECT_EQ(result.error().message, "Com Port Number Specified is Too High - Abort");
    }
    for (const char* node : {"0", "100", "-3"}) {
        const auto result = ConfigFile().set(376, node).parse();
        ASSERT_FALSE(result.ok()) << node;
        // A bad node number shares its exit code with a file that ends early, so the message is
        // what tells the two apart.
        EXPECT_EQ(result.error().exit_code, ExitCode::ConfigurationEnded);
        EXPECT_EQ(result.error().message, "BBS System Number Must be 1 to 99 - Abort");
    }
    EXPECT_EQ(ConfigFile().set(36, "8").set(376, "99").load().node_number, 99);
}

TEST(ConfigTest, CountsAreClampedToTheirTables) {
    struct Case {
        std::size_t line;
        const char* value;
        int expected;
        std::int16_t BbsConfig::*field;
    };
    // A count above its table is lowered to the table size, and a negative one becomes 0, so loops
    // up to the count stay inside the arrays: 80 sections, 20 conferences, 40 doors, 6 protocols.
    // Values equal to the limit pass unchanged.
    const Case cases[] = {
        {40, "200", 80, &BbsConfig::mail_section_count},      {40, "-5", 0, &BbsConfig::mail_section_count},
        {40, "80", 80, &BbsConfig::mail_section_count},       {63, "25", 20, &BbsConfig::conference_count},
        {64, "99", 40, &BbsConfig::door_count},               {64, "-1", 0, &BbsConfig::door_count},
        {9, "9", 6, &BbsConfig::external_protocol_count},     {56, "150", 98, &BbsConfig::directory_file_count},
        {56, "98", 98, &BbsConfig::directory_file_count},
    };
    for (const Case& c : cases) EXPECT_EQ(load_line(c.line, c.value).*c.field, c.expected) << c.line << "=" << c.value;
    // References are treated differently from counts: one outside its table becomes 0 instead of
    // the nearest entry, since clamping section 81 to 80 would tie the conference to some other
    // section.
    const BbsConfig config = ConfigFile().set(99, "81").set(100, "80").set(105, "99").set(548, "-2").load();
    EXPECT_EQ(config.conference_mail_section[0], 0);
    EXPECT_EQ(config.conference_mail_section[1], 80);
    EXPECT_EQ(config.conference_directory[0], 0);
    EXPECT_EQ(config.conference_directory[19], 0);
}

TEST(ConfigTest, UploadBonusDivisor) {
    // Line 79 once divided 100 by itself; 0 now means no bonus.
    const std::pair<const char*, int> cases[] = {{"50", 2}, {"1", 100}, {"99", 1}, {"33", 3},
                                                 {"0", 0},  {"-4", 0},  {"150", 0}};
    for (const auto& [value, divisor] : cases) EXPECT_EQ(load_line(79, value).upload_bonus_divisor, divisor) << value;
}

TEST(ConfigTest, OriginLine) {
    ConfigFile file;
    file.set(244, "1").set(243, "234").set(242, "56").set(245, "My Board").set(246, " - Somewhere");
    EXPECT_EQ(file.load().origin_line, " * Origin: My Board - Somewhere (1:234/56)\r");
    // A half left at its default adds nothing to the line, not even the word NONE.
    EXPECT_EQ(ConfigFile().set(246, "Second").load().origin_line, " * Origin: Second (0:0/0)\r");
}

TEST(ConfigTest, LoadsFromAHostFile) {
    testing::TempFolder folder;
    const auto path = folder.write("NODE2.CFG", ConfigFile().set(376, "2").text());
    const auto result = load_configuration(path, "NODE2.CFG", {}, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->node_number, 2);
    EXPECT_EQ(result->config_file_name, "NODE2.CFG");

    platform::ScreenBuffer screen;
    screen.write_text(0, 0, "x", 0x07);
    // A path that exists but is a folder is reported just like a missing file.
    for (const auto& missing : {folder.path() / "MISSING.CFG", folder.path()}) {
        const auto error = load_configuration(missing, "MISSING.CFG", {}, &screen);
        ASSERT_FALSE(error.ok());
        EXPECT_EQ(error.error().exit_code, ExitCode::ConfigurationMissing);
        EXPECT_EQ(error.error().message, "Configuration File MISSING.CFG Not Found -- abort\n");
        // The low byte is the character, so this checks that the old "x" is gone whatever the
        // colour.
        EXPECT_EQ(screen.cell(0, 0) & 0xFF, ' ');
    }
}

TEST(ConfigTest, ReloadKeepsTheStartUpBuffers) {
    const BbsConfig running = ConfigFile().set(19, "50").set(439, "3").load();
    BbsConfig reloaded = ConfigFile().set(19, "798").set(439, "6").set(4, "1").load();
    // The reloaded file asks for 798 lines, a ring of 8192 bytes and expanded memory, but the
    // buffers already exist at their start-up sizes. Those sizes win, and the line limit has to
    // come down with them to 8500 / 82 = 103; a limit of 798 would let a message run far past the
    // buffer.
    keep_start_up_buffers(reloaded, running);
    EXPECT_EQ(reloaded.message_buffer_size, 8500u);
    EXPECT_EQ(reloaded.transmit_buffer_size, 1024);
    EXPECT_FALSE(reloaded.message_buffer_in_expanded_memory);
    EXPECT_EQ(reloaded.max_message_lines, 8500 / 82);
    EXPECT_LE(static_cast<std::uint32_t>(reloaded.max_message_lines) * 82, reloaded.message_buffer_size);
}

TEST(ConfigTest, EveryLineHasOneRule) {
    // The spare element lets the line number serve as the index. A count of 0 would mean a line
    // that no rule reads, and 2 a line claimed by two rules; at() throws if a rule runs past the
    // last line.
    std::vector<int> readers(kConfigLineCount + 1, 0);
    for (const LineRule& rule : config_line_rules()) {
        for (std::size_t line = rule.first_line; line < rule.first_line + rule.line_count; ++line) ++readers.at(line);
    }
    for (std::size_t line = 1; line <= kConfigLineCount; ++line) {
        EXPECT_EQ(readers[line], 1) << line;
        ASSERT_NE(config_line_rule(line), nullptr);
    }
    // Line numbers just outside both ends have no rule, so callers get a null pointer that they
    // must test for.
    EXPECT_EQ(config_line_rule(0), nullptr);
    EXPECT_EQ(config_line_rule(kConfigLineCount + 1), nullptr);
    EXPECT_STREQ(config_line_rule(376)->field_name, "node_number");
}

}  // namespace
}  // namespace zq::core
