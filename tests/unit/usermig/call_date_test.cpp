#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "usermig/call_date.h"

namespace zq::usermig {
namespace {

using platform::CalendarTime;

std::uint32_t wall_clock(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<std::uint32_t>(
        platform::local_seconds_of(CalendarTime{year, month, day, hour, minute, second, 0}));
}

TEST(CallDate, ReadsTheFieldsAtTheirPositions) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"Thu Jan 01 00:00:00 1970", 0},
        {"Wed Dec 23 13:51:59 2026", wall_clock(2026, 12, 23, 13, 51, 59)},
        {"sat mar  2 07:05:09 1991", wall_clock(1991, 3, 2, 7, 5, 9)},     // any case, padded day
        {"Thu Feb 29 23:59:59 1996", wall_clock(1996, 2, 29, 23, 59, 59)},
        {"Mon Mar 01 00:00:00 2100", wall_clock(2100, 3, 1, 0, 0, 0)},     // 2100 is no leap year
        {"Sun Feb 07 06:28:15 2106", 0xFFFFFFFFu},                         // the last second that fits
        {"Tue Oct 10 10:10:10 1995\n", wall_clock(1995, 10, 10, 10, 10, 10)},   // as ctime ends it
    };
    for (const auto& c : cases) {
        auto seconds = call_date_seconds(c.text);
        ASSERT_TRUE(seconds.has_value()) << c.text;
        EXPECT_EQ(*seconds, c.expected) << c.text;
    }
    EXPECT_EQ(wall_clock(2100, 3, 1, 0, 0, 0) - wall_clock(2100, 2, 28, 0, 0, 0), 86400u);
}

TEST(CallDate, TextsThatAreNoDateOrDoNotFitAreRefused) {
    for (const char* text : {
             "",
             "Wed Dec 23 13:51:59 202",     // short
             "Wed Xyz 23 13:51:59 2026",    // no month
             "Wed Dec 00 13:51:59 2026",
             "Thu Feb 29 12:00:00 1990",    // no such day
             "Wed Apr 31 12:00:00 2026",
             "Wed Dec 23 24:00:00 2026",
             "Wed Dec 23 13:60:00 2026",
             "Wed Dec 23 13:51:60 2026",
             "Wed Dec 23 1x:51:59 2026",
             "Wed Dec 23 13:51:59 19 9",
             "Wed Dec 31 23:59:59 1969",    // before the record's epoch
             "Sun Feb 07 06:28:16 2106",    // beyond its 32 bits
         }) {
        EXPECT_EQ(call_date_seconds(text), std::nullopt) << text;
    }
}

// The text is the caller's local time and the board's records hold local time, so the host's
// zone and its daylight-saving state, now or at that date, must not move it: near a change the
// value is still the wall-clock time and the board shows the same text again.
TEST(CallDate, DatesNextToADaylightSavingChangeKeepTheirWallClockTime) {
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    const char* texts[] = {
        "Sun Mar 31 01:59:59 2024",   // Berlin: the last second before the clocks go forward
        "Sun Mar 31 03:00:00 2024",   // and the first after
        "Sun Oct 27 02:30:00 2024",   // in the hour that comes twice
        "Sun Oct 27 03:30:00 2024",
        "Sat Jul 13 12:00:00 1991",   // summer time, converted whatever the season is now
    };
    std::optional<std::uint32_t> in_utc[std::size(texts)];
    for (const char* zone : {"UTC0", "Europe/Berlin", "America/New_York"}) {
        setenv("TZ", zone, 1);
        tzset();
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            auto seconds = call_date_seconds(texts[i]);
            ASSERT_TRUE(seconds.has_value()) << zone << " " << texts[i];
            EXPECT_EQ(platform::date_text(*seconds), texts[i]) << zone;
            if (!in_utc[i]) in_utc[i] = seconds;
            EXPECT_EQ(seconds, in_utc[i]) << zone << " " << texts[i];
        }
        EXPECT_EQ(*call_date_seconds(texts[1]) - *call_date_seconds(texts[0]), 3601u) << zone;
    }
    if (saved) setenv("TZ", previous.c_str(), 1); else unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace zq::usermig
