#pragma once
// The editable fields of the setup screens: what each one edits, where it sits and which values it
// takes. A field edits a slot: a configuration line 1..1123 or one of the six call counters.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zq::setup {

inline constexpr std::size_t kLineCount = 1123;
inline constexpr std::size_t kSlotLength = 36;     // characters a slot holds
inline constexpr std::size_t kCounterCount = 6;    // total, 300, 1200, 2400, 4800, 9600 baud
inline constexpr std::uint16_t kFirstCounterSlot = kLineCount + 1;

constexpr std::uint16_t counter_slot(std::size_t counter) {
    return static_cast<std::uint16_t>(kFirstCounterSlot + counter);
}
constexpr bool is_counter_slot(std::uint16_t slot) {
    return slot >= kFirstCounterSlot && slot < kFirstCounterSlot + kCounterCount;
}

// The type numbers are the ones the screens have always been described with.
enum class FieldType : std::uint8_t {
    UserFile = 1,   // any text
    YesNo = 2,      // exactly "Y" or "N"
    Text = 4,       // any text
    Number = 5,     // a decimal number no greater than the maximum (negatives pass)
    UpperText = 8,  // any text, typed in capitals
};

struct FormField {
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    FieldType type = FieldType::Text;
    std::uint8_t width = 1;
    std::uint32_t maximum = 0;   // numbers only
    std::uint16_t slot = 0;
};

// A number as a field reads it: leading blanks, an optional sign, then the leading digits; text
// without digits reads as 0. Magnitudes saturate far above any field's maximum.
std::int64_t read_field_number(std::string_view text);

// The test made when the cursor leaves a field.
bool field_accepts(const FormField& field, std::string_view text);

// Types 2 and 8 turn typed letters into capitals.
char typed_character(FieldType type, char character);

}  // namespace zq::setup
