#include "setup/setup_slots.h"

#include <gtest/gtest.h>

#include <string>

#include "node/config_defaults.h"
#include "node/config_loader.h"
#include "text_matchers.h"

namespace zq::setup {
namespace {

using zq::testing::count_of;

TEST(SetupSlots, NewConfigurationIsTheDefaultsWithoutAUserFile) {
    const SetupSlots slots = new_configuration_slots();
    const auto defaults = core::default_configuration_lines();
    for (std::size_t line = 1; line <= kLineCount; ++line) {
        if (line == 53) {
            EXPECT_EQ(slots.lines[line - 1], "");
        } else {
            EXPECT_EQ(slots.lines[line - 1], defaults[line - 1]) << line;
        }
    }
    EXPECT_EQ(slots.at(counter_slot(0)), "0");
}

TEST(SetupSlots, ReadsTheFileTheWayTheBoardDoes) {
    std::string file = "0x10;;  \r\n\r\n   \r\n";   // line 1, then two lines that are no value
    file += "none\n";                               // line 2, LF only
    file += std::string(40, 'x') + "\r";            // line 3, CR only, cut to 36
    file += "4\r\n";
    for (int line = 5; line <= 54; ++line) file += "0\r\n";
    file += "C:\\OVERLAY\\\r\n";                    // line 55: a path from an old file
    file += "\x1a" "after the end\r\n";
    SetupSlots slots;
    EXPECT_EQ(read_configuration_text(file, slots), 55u);
    EXPECT_EQ(slots.lines[0], "0x10");
    EXPECT_EQ(slots.lines[1], "NONE");
    EXPECT_EQ(slots.lines[2], std::string(36, 'x'));
    EXPECT_EQ(slots.lines[3], "4");
    EXPECT_EQ(slots.lines[54], "0");
    // The file ended early: the later lines keep their defaults.
    EXPECT_EQ(slots.lines[64], "ZQ-BBS Bulletin Board");
}

TEST(SetupSlots, WritesExactly1123CrLfLinesAndReadsThemBack) {
    SetupSlots slots = new_configuration_slots();
    slots.at(53) = "USERS.BBS";
    const std::string text = configuration_text(slots);
    EXPECT_EQ(count_of(text, "\r\n"), kLineCount);
    EXPECT_EQ(count_of(text, "\n"), kLineCount);
    EXPECT_EQ(text, core::default_configuration_text("USERS.BBS"));
    SetupSlots again;
    EXPECT_EQ(read_configuration_text(text, again), kLineCount);
    EXPECT_EQ(again.lines, slots.lines);
}

TEST(SetupSlots, EmptiedLinesAreWrittenSoLaterLinesStayInPlace) {
    struct Case {
        std::uint16_t line;
        const char* written;
    };
    const Case cases[] = {
        {65, "NONE"},   // board name (text)
        {20, "0"},      // a time limit (decimal)
        {488, "0"},     // UART address (hex)
        {66, "Y"},      // screen write type (a letter): its default
        {30, "N"},      // closed board (Y/N)
        {53, "NONE"},   // user file
        {12, "NONE"},   // a value of blanks and semicolons reads as empty too
    };
    SetupSlots slots = new_configuration_slots();
    for (const Case& c : cases) slots.at(c.line).clear();
    slots.at(12) = " ;; ";
    slots.at(200) = "Last Line Checked";
    const std::string text = configuration_text(slots);
    SetupSlots read;
    ASSERT_EQ(read_configuration_text(text, read), kLineCount);
    for (const Case& c : cases) EXPECT_EQ(read.at(c.line), c.written) << c.line;

    // The board reads the file without losing its place.
    auto config = core::parse_configuration(text, "ZQ-BBS.CFG", {}, nullptr);
    ASSERT_TRUE(config.ok()) << config.error().message;
    EXPECT_EQ(config->sysop_name, "Last Line Checked");
    EXPECT_EQ(config->board_name, "NONE");
    EXPECT_EQ(config->upload_path_level, 0);
}

TEST(SetupSlots, CounterFieldsWidenForThirtyTwoBitCounters) {
    SetupSlots slots;
    const FormField counter{2, 32, FieldType::Number, 5, 65535, counter_slot(0)};
    const FormField line{3, 32, FieldType::Number, 5, 65535, 1};
    EXPECT_EQ(field_as_edited(counter, slots).maximum, 65535u);
    slots.wide_counters = true;
    EXPECT_EQ(field_as_edited(counter, slots).maximum, 0xFFFFFFFFu);
    EXPECT_EQ(field_as_edited(counter, slots).width, 10);
    EXPECT_EQ(field_as_edited(line, slots).maximum, 65535u);
}

}  // namespace
}  // namespace zq::setup
