#pragma once
// The old record's last-call text to the time the current record holds.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zq::usermig {

// "Www Mmm dd hh:mm:ss yyyy" (month names in any case, the day may be space-padded) to
// local-epoch seconds: the wall-clock time the text shows, which is what the board stamps into
// its records. The old text was written in local time, so no time zone is applied: converting
// gives the same value whatever the host's zone or the daylight-saving state at the time of the
// conversion, and the board shows the caller the date text he saw before. The weekday is not
// checked. nullopt for a text that is not such a date or whose time does not fit the record's
// 32 bits (before 1970, after early 2106).
std::optional<std::uint32_t> call_date_seconds(std::string_view text);

}  // namespace zq::usermig
