/*
 * Plain functions are checked here: read_field_number turns text into a number, field_accepts
 * judges a value against a FormField, and typed_character maps a key to what the field stores.
 * Number checks rest on the first function, so its odd readings decide what a field accepts.
 */
#include "setup/setup_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace zq::setup {
namespace {

TEST(FieldNumber, ReadsLeadingDigitsAfterBlanksAndSign) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // Reading stops at the first character that is no digit, and no digits at all give 0. So
    // "0x02f8" is 0: the "x" ends it.
    const Case cases[] = {
        {"42", 42},   {"  42", 42},     {"-7", -7},     {"+9", 9},   {"12abc", 12},
        {"L", 0},     {"", 0},          {"0x02f8", 0},  {"1 2", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(read_field_number(c.text), c.value) << c.text;
    // Saturates instead of wrapping to a small or negative value that would pass a maximum.
    EXPECT_GT(read_field_number(std::string(40, '9')), 0xFFFFFFFFLL);
    // Wrapping could turn this into a positive number.
    EXPECT_LT(read_field_number("-" + std::string(40, '9')), 0);
}

TEST(FieldTest, EachTypeAcceptsWhatItShould) {
    const FormField number99{0, 0, FieldType::Number, 2, 99, 1};
    const FormField letter_only{0, 0, FieldType::Number, 1, 0, 201};
    const FormField yes_no{0, 0, FieldType::YesNo, 1, 0, 30};
    const FormField text{0, 0, FieldType::Text, 36, 0, 65};
    struct Case {
        const FormField* field;
        const char* value;
        bool accepted;
    };
    // Numbers have an upper limit only, so -500 passes. "abc" and "" read as 0 and pass too. With
    // a maximum of 0, "L" is accepted and "5" is not. YesNo needs exactly one of its two letters,
    // so empty is refused there.
    const Case cases[] = {
        {&number99, "99", true},  {&number99, "100", false}, {&number99, "-500", true}, {&number99, "", true},
        {&number99, "abc", true}, {&letter_only, "L", true},  {&letter_only, "5", false},
        {&yes_no, "Y", true},     {&yes_no, "N", true},       {&yes_no, "YES", false},  {&yes_no, "", false},
        {&yes_no, "X", false},    {&text, "", true},          {&text, "anything", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field_accepts(*c.field, c.value), c.accepted) << c.value << " type " << int(c.field->type);
    }
}

TEST(FieldTest, YesNoAndUpperTextTypeCapitals) {
    EXPECT_EQ(typed_character(FieldType::YesNo, 'y'), 'Y');
    EXPECT_EQ(typed_character(FieldType::UpperText, 'k'), 'K');
    EXPECT_EQ(typed_character(FieldType::Text, 'k'), 'k');
    EXPECT_EQ(typed_character(FieldType::UserFile, 'k'), 'k');
    EXPECT_EQ(typed_character(FieldType::UpperText, '1'), '1');
}

}  // namespace
}  // namespace zq::setup
