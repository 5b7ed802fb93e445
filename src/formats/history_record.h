#pragma once
// HistoryRecord: one 22-byte text record of "HISTORY.DNL", the download count of one file.
//
//   offset width field
//        0    12 file name, left-justified, blank-padded
//       12     2 two blanks
//       14     6 download count, right-justified decimal
//       20     2 CR LF
//
// Written as "%-12.12s  %6ld\r\n". A byte 26 at the start of a record ends the data.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq::formats {

struct HistoryRecord {
    static constexpr std::size_t kSize = 22;
    static constexpr std::size_t kNameWidth = 12;
    static constexpr std::uint8_t kEndMark = 26;
    // Six digits is all the record holds; a larger count would push every later record out of place.
    static constexpr std::int32_t kMaxCount = 999999;

    std::string name;            // trailing blanks removed
    std::int32_t count = 0;
    bool count_readable = true;  // false when the count field held no decimal number (count is 0)

    // nullopt when the record is the end mark.
    static std::optional<HistoryRecord> decode(std::span<const std::uint8_t, kSize> bytes);
    // The record text; the count is held within 0 to kMaxCount, the name cut to 12 characters.
    std::array<std::uint8_t, kSize> encode() const;

    // Whole-name comparison ignoring case: "A.Z" is not "A.ZIP".
    bool names(std::string_view file_name) const;
};

}  // namespace zq::formats
