#pragma once
// DOS packed file dates and times.
//   date: bits 15-9 year - 1980, 8-5 month (1-12), 4-0 day (1-31)
//   time: bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
#include <cstdint>
#include <optional>

namespace zq::platform {

struct DosDateTime {
    std::uint16_t date = 0;
    std::uint16_t time = 0;

    bool operator==(const DosDateTime&) const = default;
};

// Local-epoch seconds to packed form. Times before 1980 clamp to 1980-01-01 00:00:00, times after
// the last one the form can hold to 2107-12-31 23:59:58; odd seconds round down.
DosDateTime pack_dos_datetime(std::int64_t local_seconds);
// Packed form to local-epoch seconds; nullopt for an impossible date or time (month 0 or 13,
// 30 February, hour 24, minute 60, seconds 60 and above).
std::optional<std::int64_t> unpack_dos_datetime(DosDateTime packed);

}  // namespace zq::platform
