/*
 * The table of setup screens is checked as data: how many fields each screen has, where labels and
 * fields lie, and which slot each field edits. Slots tie the table to the configuration lines and
 * counters, so a wrong number here would edit the wrong setting. The last test pins the field
 * order of three screens, because forms and other tests reach fields by their index.
 */
#include "setup/setup_screens.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "setup/setup_listing.h"

namespace zq::setup {
namespace {

TEST(SetupScreens, FifteenScreensWithTheirFields) {
    const std::map<char, std::size_t> expected{
        {'A', 17}, {'B', 45},  {'C', 20},  {'D', 122}, {'E', 121}, {'F', 320}, {'G', 101}, {'H', 201},
        {'I', 25}, {'J', 10},  {'K', 60},  {'L', 16},  {'M', 18},  {'N', 11},  {'O', 32},
    };
    ASSERT_EQ(setup_screens().size(), 15u);
    for (const SetupScreen& screen : setup_screens()) {
        EXPECT_EQ(screen.fields.size(), expected.at(screen.key)) << screen.key;
        // A small letter finds the same screen. Comparing addresses also requires setup_screen to
        // point into the list that setup_screens returns, not at a copy.
        EXPECT_EQ(setup_screen(static_cast<char>(screen.key + 'a' - 'A')), &screen);
    }
    EXPECT_EQ(setup_screens()[0].menu_line, "A.  Initialization Parameters");
    EXPECT_EQ(setup_screens()[14].menu_line, "O.  Function Key definitions");
    EXPECT_EQ(setup_screen('P'), nullptr);
}

// Fields lie on the screen between the title and the help line, inside the 78 printed columns,
// never over one another or over a label; no slot is edited on two screens.
TEST(SetupScreens, LayoutFitsAndNothingOverlaps) {
    // Declared outside the screen loop, so a slot used on two different screens is caught too.
    std::set<std::uint16_t> slots;
    for (const SetupScreen& screen : setup_screens()) {
        // One mark per cell: 0 is free, 1 a label, 2 a field. Labels are marked first because the
        // fields are then tested against them.
        std::vector<std::vector<int>> used(25, std::vector<int>(80, 0));
        for (const ScreenLabel& label : screen.labels) {
            // This has to be an ASSERT: the loop below writes to the grid, and a label that is too
            // long would run past the end of its row.
            ASSERT_LE(label.column + static_cast<int>(label.text.size()), kListingColumns)
                << screen.key << ": " << label.text;
            for (std::size_t at = 0; at < label.text.size(); ++at) {
                // Blanks inside a label stay free, so a field may sit in a gap that the label text
                // leaves for it.
                if (label.text[at] != ' ') used[label.row][label.column + static_cast<int>(at)] = 1;
            }
        }
        for (const FormField& field : screen.fields) {
            SCOPED_TRACE(testing::Message() << screen.key << " slot " << field.slot);
            EXPECT_GT(field.row, kTitleRow);
            EXPECT_LT(field.row, kHelpRow);
            EXPECT_GE(field.width, 1);
            EXPECT_LE(field.width, kSlotLength);
            ASSERT_LE(field.column + field.width, kListingColumns);
            EXPECT_TRUE((field.slot >= 1 && field.slot <= kLineCount) || is_counter_slot(field.slot));
            // insert reports false in second when the slot is already in the set.
            EXPECT_TRUE(slots.insert(field.slot).second) << "edited twice";
            for (int column = field.column; column < field.column + field.width; ++column) {
                EXPECT_EQ(used[field.row][column], 0) << "column " << column;
                used[field.row][column] = 2;
            }
            // A field needs a blank (or the screen's edge) before it, or it runs into its label.
            if (field.column > 0) {
                // A mark of 2 fails here as well, so a field cannot start directly behind one
                // placed earlier.
                EXPECT_EQ(used[field.row][field.column - 1], 0);
            }
        }
    }
    // Every line but the unused per-level values 175-184 is on a screen, and the six counters.
    for (std::uint16_t line = 1; line <= kLineCount; ++line) {
        // The field counts above add up to 1119. Without the six counters that is 1113 lines, and
        // with the ten unused ones 1123, so adding a line to the configuration means adding its
        // field to a screen.
        EXPECT_EQ(slots.count(line), line >= 175 && line <= 184 ? 0u : 1u) << "line " << line;
    }
    for (std::size_t counter = 0; counter < kCounterCount; ++counter) EXPECT_EQ(slots.count(counter_slot(counter)), 1u);
}

TEST(SetupScreens, MiscellaneousScreensKeepTheirOrderAndLimits) {
    const auto slots_of = [](char key) {
        std::vector<std::uint16_t> slots;
        for (const FormField& field : setup_screen(key)->fields) slots.push_back(field.slot);
        return slots;
    };
    EXPECT_EQ(slots_of('L'), (std::vector<std::uint16_t>{53, 12, 67, 65, 66, 487, 79, 8, 6, 7, 54, 5, 17, 34, 39, 489}));
    EXPECT_EQ(slots_of('M'), (std::vector<std::uint16_t>{376, 200, 37, 440, 195, 196, 199, 197, 112, 198, 241, 244,
                                                         243, 242, 247, 248, 245, 246}));
    EXPECT_EQ(slots_of('N'), (std::vector<std::uint16_t>{counter_slot(0), counter_slot(1), counter_slot(2),
                                                         counter_slot(3), counter_slot(4), counter_slot(5), 55, 1, 2,
                                                         3, 4}));
    // Index 9 is the tenth entry of the list for M above.
    const FormField& purge_level = setup_screen('M')->fields[9];
    EXPECT_EQ(purge_level.slot, 198);
    EXPECT_EQ(purge_level.maximum, 34463u);
    const FormField& section_one_kind = setup_screen('D')->fields[4];
    EXPECT_EQ(section_one_kind.slot, 201);
    EXPECT_EQ(section_one_kind.type, FieldType::Number);
    // A maximum of 0 makes the number field take a letter, which reads as 0, and refuse 1 and up.
    EXPECT_EQ(section_one_kind.maximum, 0u);
    EXPECT_EQ(setup_screen('L')->fields[0].type, FieldType::UserFile);
}

}  // namespace
}  // namespace zq::setup
