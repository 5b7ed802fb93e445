/*
 * Reads and writes download counts as fixed-width text and compares file names without regard to
 * case.
 */
#include "formats/history_record.h"

#include <algorithm>
#include <cctype>

namespace zq::formats {

std::optional<HistoryRecord> HistoryRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
    if (bytes[0] == kEndMark) return std::nullopt;
    HistoryRecord record;
    std::size_t length = kNameWidth;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    record.name.assign(reinterpret_cast<const char*>(bytes.data()), length);

    std::size_t i = kNameWidth;
    while (i < 20 && bytes[i] == ' ') ++i;
    std::int32_t count = 0;
    std::size_t digits = 0;
    // At most eight digits fit between offsets 12 and 20, so count can't overflow. The field must
    // end exactly at 20: "12x" or trailing blanks make it unreadable.
    for (; i < 20 && std::isdigit(bytes[i]); ++i, ++digits) count = count * 10 + (bytes[i] - '0');
    record.count_readable = digits > 0 && i == 20;
    record.count = record.count_readable ? count : 0;
    return record;
}

std::array<std::uint8_t, HistoryRecord::kSize> HistoryRecord::encode() const {
    std::array<std::uint8_t, kSize> bytes;
    bytes.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), kNameWidth), bytes.begin());
    // Clamping keeps the digits within offsets 14 to 19 and clear of the name.
    std::int32_t value = std::clamp(count, std::int32_t{0}, kMaxCount);
    std::size_t at = 19;
    // Digits are written from the right: 42 puts '2' at 19 and '4' at 18. The loop runs at least
    // once, so zero is written as "0".
    do {
        bytes[at--] = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    bytes[20] = '\r';
    bytes[21] = '\n';
    return bytes;
}

bool HistoryRecord::names(std::string_view file_name) const {
    return name.size() == file_name.size() &&
           std::equal(name.begin(), name.end(), file_name.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

}  // namespace zq::formats
