/*
 * Keys are pressed into a FieldEditor, which holds the text and cursor of one field, and into a
 * ScreenForm, which moves between the fields of a screen. The form checks a value when its field
 * is left and only then stores it in the SetupSlots. Until that moment the edited text lives in
 * the editor alone, which is why the tests compare editor text and slot separately. Drawing goes
 * to a ScreenBuffer whose cells are read back.
 */
#include "setup/screen_form.h"

#include <gtest/gtest.h>

#include "platform/key_decoder.h"
#include "scripted_console.h"
#include "setup/field_editor.h"
#include "text_matchers.h"

namespace zq::setup {
namespace {

namespace key = platform::key;
using testing::screen_row;

std::vector<std::uint16_t> keys_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(FieldEditor, EditingKeys) {
    // The values are row, column, type, width, maximum and slot. Both fields are 6 wide and differ
    // in type, which decides whether letters become capitals.
    const FormField text_field{5, 10, FieldType::Text, 6, 0, 65};
    const FormField upper_field{5, 10, FieldType::UpperText, 6, 0, 66};
    struct Case {
        const char* name;
        const FormField* field;
        const char* start;
        std::vector<std::uint16_t> keys;
        const char* text;
        int cursor;
    };
    // The cursor starts at 0 in overwrite mode. For Ctrl-A two steps right put it at 2, so "CDEF"
    // goes and "AB" stays.
    const Case cases[] = {
        {"typing overwrites from the start", &text_field, "ABCDEF", keys_of("xy"), "xyCDEF", 2},
        {"insert mode pushes the rest on", &text_field, "ABC", {key::kInsert, 'x'}, "xABC", 1},
        {"backspace deletes to the left", &text_field, "ABC", {key::kRight, key::kRight, key::kBackspace}, "AC", 1},
        {"delete deletes at the cursor", &text_field, "ABC", {key::kRight, key::kDelete}, "AC", 1},
        {"ctrl-a clears to the end", &text_field, "ABCDEF", {key::kRight, key::kRight, 0x01}, "AB", 2},
        {"ctrl-x clears the field", &text_field, "ABCDEF", {key::kRight, 0x18, 'q'}, "q", 1},
        {"typing stops at the width", &text_field, "", keys_of("1234567"), "123456", 6},
        {"upper text types capitals", &upper_field, "", keys_of("dc"), "DC", 2},
        {"left and right stay inside", &text_field, "AB", {key::kLeft, key::kRight, key::kRight, key::kRight}, "AB", 2},
    };
    for (const Case& c : cases) {
        FieldEditor editor(*c.field, c.start);
        for (std::uint16_t pressed : c.keys) editor.press(pressed);
        EXPECT_EQ(editor.text(), c.text) << c.name;
        EXPECT_EQ(editor.cursor(), c.cursor) << c.name;
    }
    FieldEditor full(text_field, "");
    for (char typed : std::string_view("123456")) full.press(static_cast<std::uint8_t>(typed));
    // All 6 places are taken, so a seventh character is refused rather than replacing the last. F1
    // and 0x07 have no meaning inside a field.
    EXPECT_EQ(full.press('7'), FieldEditor::KeyResult::Refused);
    EXPECT_EQ(full.press(key::kF1), FieldEditor::KeyResult::Refused);
    EXPECT_EQ(full.press(0x07), FieldEditor::KeyResult::Refused);
    FieldEditor ending(text_field, "AB  ");
    // The leaving keys only report where to go; the editor stays usable, so one object can serve
    // all four checks.
    EXPECT_EQ(ending.press(key::kEnter), FieldEditor::KeyResult::LeaveDown);
    EXPECT_EQ(ending.press(key::kDown), FieldEditor::KeyResult::LeaveDown);
    EXPECT_EQ(ending.press(key::kUp), FieldEditor::KeyResult::LeaveUp);
    EXPECT_EQ(ending.press(key::kEscape), FieldEditor::KeyResult::LeaveMenu);
    // Trailing blanks are dropped from the finished text.
    EXPECT_EQ(ending.finished_text(), "AB");
}

class FormTest : public ::testing::Test {
protected:
    // Presses each character as one key and returns the outcome of the last; earlier outcomes are
    // lost. Empty text gives Continue. The cast keeps characters above 127 from turning into
    // negative values.
    ScreenForm::Outcome type(ScreenForm& form, std::string_view text) {
        ScreenForm::Outcome last = ScreenForm::Outcome::Continue;
        for (char character : text) last = form.press(static_cast<std::uint8_t>(character));
        return last;
    }

    SetupSlots slots = new_configuration_slots();
};

TEST_F(FormTest, RefusedValueKeepsTheCursorInTheField) {
    // Screen L: line 7 ("Wait Time for Transfer Starts:", at most 120) is the tenth field.
    ScreenForm form(*setup_screen('L'), slots);
    // Nine steps from index 0 reach index 9. Each must succeed, so the default values on the way
    // have to pass their own checks.
    for (int field = 0; field < 9; ++field) ASSERT_EQ(form.press(key::kDown), ScreenForm::Outcome::Continue);
    ASSERT_EQ(form.editor().field().slot, 7);
    form.press(0x18);
    type(form, "121");
    // 121 is over the maximum of 120, so no leaving key works: Down, Escape and Up all ring and
    // the cursor stays. The slot keeps 90 and the form counts as unchanged.
    EXPECT_EQ(form.press(key::kDown), ScreenForm::Outcome::Bell);
    EXPECT_EQ(form.field_index(), 9u);
    EXPECT_EQ(form.press(key::kEscape), ScreenForm::Outcome::Bell);
    EXPECT_EQ(form.press(key::kUp), ScreenForm::Outcome::Bell);
    EXPECT_EQ(form.editor().text(), "121");
    EXPECT_EQ(slots.at(7), "90");
    EXPECT_FALSE(form.changed());

    // Removing the last digit turns 121 into 12, which is allowed, so Down now stores it and moves
    // on.
    form.press(key::kBackspace);
    EXPECT_EQ(form.press(key::kDown), ScreenForm::Outcome::Continue);
    EXPECT_EQ(form.field_index(), 10u);
    EXPECT_EQ(slots.at(7), "12");
    EXPECT_TRUE(form.changed());

    // Y/N ("Check Snow", the sixth field): only "Y" or "N".
    for (int field = 0; field < 5; ++field) form.press(key::kUp);
    // Five steps up from index 10 lead to index 5, the sixth field.
    ASSERT_EQ(form.editor().field().slot, 487);
    type(form, "x");
    EXPECT_EQ(form.press(key::kEnter), ScreenForm::Outcome::Bell);
    EXPECT_EQ(form.editor().field().slot, 487);
    // Ctrl-X has to come first: the field is one character wide and still holds the refused "X",
    // so "y" would find no room. It is stored as a capital.
    type(form, "\x18y");
    EXPECT_EQ(form.press(key::kEnter), ScreenForm::Outcome::Continue);
    EXPECT_EQ(slots.at(487), "Y");
}

TEST_F(FormTest, CursorStaysBetweenFirstAndLastField) {
    ScreenForm form(*setup_screen('J'), slots);
    EXPECT_EQ(form.press(key::kUp), ScreenForm::Outcome::Continue);
    EXPECT_EQ(form.field_index(), 0u);
    // Twenty steps are more than the ten fields of screen J, so the cursor must stop at index 9
    // and not wrap round.
    for (int step = 0; step < 20; ++step) form.press(key::kDown);
    EXPECT_EQ(form.field_index(), 9u);
    EXPECT_EQ(form.press(key::kEscape), ScreenForm::Outcome::Menu);
    // Walking over fields without altering them is no change.
    EXPECT_FALSE(form.changed());
}

TEST_F(FormTest, DrawsLabelsValuesAndTheCursor) {
    ScreenForm form(*setup_screen('A'), slots);
    form.press(key::kDown);
    type(form, "0x03");
    platform::ScreenBuffer screen;
    form.draw(screen);
    EXPECT_THAT(screen_row(screen, 0), ::testing::HasSubstr("Initialization Parameters"));
    EXPECT_EQ(screen_row(screen, 24).rfind(kHelpLine, 0), 0u);
    EXPECT_THAT(screen_row(screen, 2), ::testing::HasSubstr("Modem Port Number:"));
    const FormField& address = setup_screen('A')->fields[1];
    // The typed "0x03" overwrites the start of the address and the old "f8" stays behind it. The
    // row shows this although the field has not been left, so the current field is drawn from its
    // editor.
    EXPECT_EQ(screen_row(screen, address.row).substr(address.column, 6), "0x03f8");
    EXPECT_EQ(screen.cursor_row(), address.row);
    EXPECT_EQ(screen.cursor_column(), address.column + 4);
    // A cell keeps the attribute in its high byte and the character in the low one.
    EXPECT_EQ(screen.cell(address.row, address.column) >> 8, kValueAttribute);
}

TEST_F(FormTest, ColourScreenRedrawsInTheNewColours) {
    ScreenForm form(*setup_screen('J'), slots);
    platform::ScreenBuffer screen;
    form.draw(screen);
    EXPECT_EQ(screen.cell(0, 35) >> 8, 0x0E);
    form.press(0x18);
    type(form, "31");   // help area colour: the title
    form.draw(screen);
    EXPECT_EQ(screen.cell(0, 35) >> 8, 0x0E) << "not before the field is left";
    // Leaving the field stores 31, and the next draw takes its colours from the stored values. A
    // half-typed number therefore never recolours the screen.
    form.press(key::kDown);
    form.draw(screen);
    EXPECT_EQ(screen.cell(0, 35) >> 8, 31);
    form.press(0x18);
    type(form, "112");   // status area colour: the labels
    form.press(key::kDown);
    form.press(0x18);
    type(form, "7");     // recent callers colour: the help line
    form.press(key::kDown);
    form.draw(screen);
    EXPECT_EQ(screen.cell(3, 2) >> 8, 112);
    EXPECT_EQ(screen.cell(24, 5) >> 8, 7);
}

TEST_F(FormTest, CounterFieldsFollowTheFileLayout) {
    slots.at(counter_slot(0)) = "70000";
    ScreenForm narrow(*setup_screen('N'), slots);
    // The value is checked on leaving even though nobody edited it.
    EXPECT_EQ(narrow.press(key::kDown), ScreenForm::Outcome::Bell);   // "70000" is above 65535
    slots.wide_counters = true;
    // With the flag set the same 70000 passes, in a field now 10 wide.
    ScreenForm wide(*setup_screen('N'), slots);
    EXPECT_EQ(wide.editor().field().width, 10);
    EXPECT_EQ(wide.press(key::kDown), ScreenForm::Outcome::Continue);
}

}  // namespace
}  // namespace zq::setup
