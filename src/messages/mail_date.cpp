/*
 * Converts between seconds, the fixed-column date text in message headers and a six-digit typed
 * date. message_date_text writes the layout that date_value reads back by position, and
 * date_of_answer produces the same layout, so a typed date can be compared with a posted one
 * through date_value.
 */
#include "messages/mail_date.h"

#include <array>

#include "io/text_format.h"
#include "platform/clock.h"

namespace zq::messages {
namespace {

constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Two-digit years below 80 belong to 2000 and the rest to 1900: 79 gives 2079, 80 gives 1980.
constexpr int kCenturyPivot = 80;

// The decimal value of text[at, at + width); -1 unless every character is a digit.
int digits_at(std::string_view text, std::size_t at, std::size_t width) {
    if (at + width > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

int digits_or_zero(std::string_view text, std::size_t at, std::size_t width) {
    int value = digits_at(text, at, width);
    return value < 0 ? 0 : value;
}

}  // namespace

std::string message_date_text(std::int64_t local_seconds) {
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const platform::CalendarTime c = platform::calendar(local_seconds);
    // Adding 11 modulo 12 turns month 1 into index 0 and 12 into 11, and keeps a month of 0 inside
    // the table.
    const std::string month(kMonths[static_cast<std::size_t>((c.month + 11) % 12)]);
    return io::format_text("%s %s %02d %02d:%02d:%02d %4d", kDays[static_cast<std::size_t>(c.weekday % 7)],
                           month.c_str(), c.day, c.hour, c.minute, c.second, c.year);
}

int month_number(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        // The match is exact, so "JAN" gives 0.
        if (name == kMonths[i]) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::int64_t date_value(std::string_view text) {
    // At least 19 characters keep the month columns within the text; a text too short to hold the
    // year still fails below, as digits_at returns -1.
    if (text.size() < 19 || text.find('-') != std::string_view::npos) return 0;
    // The columns are month 4, day 8, hour 11, minute 14, second 17 and year 20, as in "Mon Jan 05
    // 12:34:56 2024". The year must be readable, whereas bad day or time digits count as 0.
    const int year = digits_at(text, 20, 4);
    if (year < 1970 || year > 2100) return 0;
    platform::CalendarTime t{};
    t.year = year;
    t.month = month_number(text.substr(4, 3));
    t.day = digits_or_zero(text, 8, 2);
    // A month name that is none counts the whole year, as the boards that wrote these texts did.
    if (t.month == 0) {
        // An unknown month with day 05 becomes December 36, later than every proper date of that
        // year.
        t.month = 12;
        t.day += 31;
    }
    t.hour = digits_or_zero(text, 11, 2);
    t.minute = digits_or_zero(text, 14, 2);
    t.second = digits_or_zero(text, 17, 2);
    return platform::local_seconds_of(t);
}

std::optional<std::string> date_of_answer(std::string_view answer) {
    if (answer.size() != 6) return std::nullopt;
    const int month = digits_at(answer, 0, 2);
    const int day = digits_at(answer, 2, 2);
    const int year = digits_at(answer, 4, 2);
    // digits_at gives -1 for anything but digits, which fails these ranges too.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) return std::nullopt;
    const int full_year = year < kCenturyPivot ? 2000 + year : 1900 + year;
    const std::string month_name(kMonths[static_cast<std::size_t>(month - 1)]);
    // "xxx" fills the weekday columns, which date_value does not read. "031585" becomes "xxx Mar
    // 15 00:00:00 1985", the start of that day.
    return io::format_text("xxx %s %02d 00:00:00 %d", month_name.c_str(), day, full_year);
}

}  // namespace zq::messages
