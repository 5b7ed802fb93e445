/*
 * Converts between local-epoch seconds and the two 16-bit words of a DOS timestamp. Packing clamps
 * what the form cannot hold, while unpacking refuses impossible fields, so only the second can
 * fail.
 */
#include "platform/dos_datetime.h"

#include "platform/clock.h"

namespace zq::platform {
namespace {

constexpr int kFirstYear = 1980;
// The year has seven bits, so its largest offset is 127.
constexpr int kLastYear = kFirstYear + 127;

constexpr bool is_leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// month must be 1 to 12, as it indexes the table unchecked.
constexpr int days_in_month(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Nothing is masked, so an oversized field would spill into its neighbour. 2024-02-29 packs as (44
// << 9) | (2 << 5) | 29 = 0x585D.
constexpr DosDateTime pack_fields(int year, int month, int day, int hour, int minute, int second) {
    return DosDateTime{
        static_cast<std::uint16_t>(((year - kFirstYear) << 9) | (month << 5) | day),
        static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2)),
    };
}

}  // namespace

DosDateTime pack_dos_datetime(std::int64_t local_seconds) {
    // Bounds are checked on the seconds, before any calendar conversion, so that values far outside
    // what the host's calendar functions handle clamp as well.
    static const std::int64_t first = local_seconds_of({kFirstYear, 1, 1, 0, 0, 0, 0});
    // An exclusive bound: the last second of 2107 still takes the ordinary path.
    static const std::int64_t after_last = local_seconds_of({kLastYear + 1, 1, 1, 0, 0, 0, 0});
    if (local_seconds < first) return pack_fields(kFirstYear, 1, 1, 0, 0, 0);
    if (local_seconds >= after_last) return pack_fields(kLastYear, 12, 31, 23, 59, 59);
    CalendarTime c = calendar(local_seconds);
    return pack_fields(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::optional<std::int64_t> unpack_dos_datetime(DosDateTime packed) {
    int year = kFirstYear + (packed.date >> 9);
    int month = (packed.date >> 5) & 0x0F;
    int day = packed.date & 0x1F;
    int hour = packed.time >> 11;
    int minute = (packed.time >> 5) & 0x3F;
    int second = (packed.time & 0x1F) * 2;
    // The month is tested before days_in_month uses it. An all-zero date fails here.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    // The bit fields can hold hour 31, minute 63 and second 62.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return local_seconds_of({year, month, day, hour, minute, second, 0});
}

}  // namespace zq::platform
