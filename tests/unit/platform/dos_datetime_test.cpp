/*
 * Checks the packing of local time into the two 16-bit DOS words and the way back. Packing accepts
 * every input by clamping it to 1980 through 2107 and dropping odd seconds. Unpacking is strict
 * and returns nothing for fields that form no real date or time, so a caller must handle an empty
 * result.
 */
#include "platform/dos_datetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/clock.h"

namespace zq::platform {
namespace {

// Gives the local seconds of a calendar moment, midnight unless a time is passed, so that the
// tables can be written as dates.
std::int64_t at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return local_seconds_of({year, month, day, hour, minute, second, 0});
}

TEST(DosDateTimeTest, PacksKnownTimes) {
    struct Case {
        std::int64_t seconds;
        DosDateTime packed;
    };
    // The date word is years since 1980, month and day from bit 9, 5 and 0; the time word is hour,
    // minute and half seconds from bit 11, 5 and 0. For 1994-07-15 13:45:30 that gives 0x1CEF and
    // 0x6DAF.
    const Case cases[] = {
        {at(1980, 1, 1), {0x0021, 0x0000}},
        {at(1994, 7, 15, 13, 45, 30), {(14 << 9) | (7 << 5) | 15, (13 << 11) | (45 << 5) | 15}},
        {at(2000, 2, 29, 23, 59, 58), {(20 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29}},
        {at(2107, 12, 31, 23, 59, 58), {0xFF9F, 0xBF7D}},
        // Odd seconds round down to the two-second step.
        {at(2024, 3, 1, 0, 0, 59), {(44 << 9) | (3 << 5) | 1, 29}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack_dos_datetime(c.seconds), c.packed) << c.seconds;
        // Dividing and multiplying by two drops the odd second that packing loses, so 59 is
        // expected back as 58.
        EXPECT_EQ(unpack_dos_datetime(c.packed), c.seconds / 2 * 2) << c.seconds;
    }
}

TEST(DosDateTimeTest, EveryDayOfTheRangeRoundTrips) {
    for (std::int64_t day = at(1980, 1, 1); day <= at(2107, 12, 31); day += 86'400) {
        std::int64_t moment = day + 86'399 - 1;   // 23:59:58, the last even second of the day
        auto back = unpack_dos_datetime(pack_dos_datetime(moment));
        ASSERT_EQ(back, moment) << date_text(moment);
    }
}

TEST(DosDateTimeTest, ClampsOutsideTheRange) {
    const DosDateTime first{0x0021, 0x0000};
    const DosDateTime last{0xFF9F, 0xBF7D};
    for (std::int64_t seconds : {std::numeric_limits<std::int64_t>::min(), std::int64_t{0}, at(1979, 12, 31, 23, 59, 59)}) {
        EXPECT_EQ(pack_dos_datetime(seconds), first) << seconds;
    }
    for (std::int64_t seconds : {at(2108, 1, 1), at(3000, 6, 1), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(pack_dos_datetime(seconds), last) << seconds;
    }
    // Still inside the range: second 59 rounds down to 58, which happens to be the last stamp.
    EXPECT_EQ(pack_dos_datetime(at(2107, 12, 31, 23, 59, 59)), last);
}

TEST(DosDateTimeTest, RefusesImpossibleDatesAndTimes) {
    // Four bits hold the month, so even 15 stays clear of the year field and reaches the check as
    // an impossible month.
    auto date = [](int year, int month, int day) {
        return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    };
    auto time = [](int hour, int minute, int half_seconds) {
        return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | half_seconds);
    };
    // The rows try the first bad value of a field and often the largest its bits can hold, such as
    // hours 24 and 31. Half-second 30 would be second 60. The year 2100 has no 29 February, being
    // divisible by 100 but not by 400.
    const DosDateTime refused[] = {
        {0x0000, 0x0000},   // an unset stamp: month 0, day 0
        {date(1990, 0, 10), 0},
        {date(1990, 13, 10), 0},
        {date(1990, 15, 10), 0},
        {date(1990, 5, 0), 0},
        {date(1990, 4, 31), 0},
        {date(1981, 2, 29), 0},
        {date(2100, 2, 29), 0},
        {date(2000, 2, 30), 0},
        {date(1990, 5, 5), time(24, 0, 0)},
        {date(1990, 5, 5), time(31, 0, 0)},
        {date(1990, 5, 5), time(12, 60, 0)},
        {date(1990, 5, 5), time(12, 63, 0)},
        {date(1990, 5, 5), time(12, 0, 30)},
        {date(1990, 5, 5), time(12, 0, 31)},
    };
    for (const DosDateTime& packed : refused) {
        EXPECT_FALSE(unpack_dos_datetime(packed)) << std::hex << packed.date << " " << packed.time;
    }
    EXPECT_EQ(unpack_dos_datetime({date(2000, 2, 29), 0}), at(2000, 2, 29));
    EXPECT_EQ(unpack_dos_datetime({date(1996, 2, 29), time(23, 59, 29)}), at(1996, 2, 29, 23, 59, 58));
}

}  // namespace
}  // namespace zq::platform
