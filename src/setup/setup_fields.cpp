/*
 * Holds the rules for field values: how number text is read, which values a field accepts when it
 * is left, and which typed letters become capitals.
 */
#include "setup/setup_fields.h"

namespace zq::setup {

// Reading stops at the first character that is not a digit: " -12x" gives -12, and "x12" gives 0.
std::int64_t read_field_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    constexpr std::int64_t kCeiling = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Further digits are ignored once 2^40 is reached, so the sum cannot overflow, and the
        // value already exceeds every 32-bit maximum and is still refused.
        if (value < kCeiling) value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

bool field_accepts(const FormField& field, std::string_view text) {
    switch (field.type) {
    case FieldType::YesNo: return text == "Y" || text == "N";
    case FieldType::Number: return read_field_number(text) <= static_cast<std::int64_t>(field.maximum);
    case FieldType::UserFile:
    case FieldType::Text:
    case FieldType::UpperText: return true;
    }
    return true;
}

char typed_character(FieldType type, char character) {
    if ((type == FieldType::YesNo || type == FieldType::UpperText) && character >= 'a' && character <= 'z') {
        return static_cast<char>(character - 'a' + 'A');
    }
    return character;
}

}  // namespace zq::setup
