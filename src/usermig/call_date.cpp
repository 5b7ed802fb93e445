/*
 * Picks the parts of a ctime-style date out of fixed columns and checks each one before the
 * platform clock code turns them into seconds. The length is checked first, because the column
 * readers index the text without any bounds check of their own. A part that does not parse or is
 * out of range makes the whole result nullopt.
 */
#include "usermig/call_date.h"

#include <array>
#include <cstddef>
#include <limits>

#include "platform/clock.h"

namespace zq::usermig {
namespace {

// The year, the last part, takes columns 20 to 23, so 24 characters are needed; anything after
// them is ignored.
constexpr std::size_t kDateTextLength = 24;
constexpr std::array<std::string_view, 12> kMonths{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number in text[at, at + width); a leading space counts as zero, as ctime pads the day.
std::optional<int> number_at(std::string_view text, std::size_t at, std::size_t width, bool leading_space) {
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[at + i];
        // Only the first column may be a space: " 7" gives 7, while "7 " and two spaces give
        // nullopt.
        if (i == 0 && leading_space && c == ' ') continue;
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> month_at(std::string_view text, std::size_t at) {
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        bool same = true;
        for (std::size_t i = 0; i < 3; ++i) same = same && upper(text[at + i]) == kMonths[m][i];
        if (same) return static_cast<int>(m) + 1;
    }
    return std::nullopt;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as month_at returns it. 2000 is a leap year, 1900 is not.
    return month == 2 && is_leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::optional<std::uint32_t> call_date_seconds(std::string_view text) {
    if (text.size() < kDateTextLength) return std::nullopt;
    auto month = month_at(text, 4);
    auto day = number_at(text, 8, 2, true);
    auto hour = number_at(text, 11, 2, false);
    auto minute = number_at(text, 14, 2, false);
    auto second = number_at(text, 17, 2, false);
    auto year = number_at(text, 20, 4, false);
    // Has to precede the range checks, which dereference these values and index the day table by
    // month.
    if (!month || !day || !hour || !minute || !second || !year) return std::nullopt;
    if (*year < 1970 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59)
        return std::nullopt;
    const std::int64_t seconds =
        platform::local_seconds_of(platform::CalendarTime{*year, *month, *day, *hour, *minute, *second, 0});
    // Checked while still 64 bits wide, since the cast would silently wrap a value outside the
    // range.
    if (seconds < 0 || seconds > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(seconds);
}

}  // namespace zq::usermig
