/*
 * Maps one upload description record to and from its 1195 bytes, and guards the fields whose
 * stored values may be out of range. decode and encode carry values unchanged; limits apply only
 * in set_size and in the checked_ readers, so a bad value survives a copy.
 */
#include "formats/upload_description.h"

#include <limits>

namespace zq::formats {

UploadDescription UploadDescription::decode(std::span<const std::uint8_t, kSize> bytes) {
    UploadDescription record;
    record.name.decode(bytes.subspan(0, 14));
    record.uploader.decode(bytes.subspan(14, 29));
    record.date.decode(bytes.subspan(43, 25));
    record.size = get_i32(bytes, 68);
    record.conference = bytes[72];
    record.private_flag = get_u16(bytes, 73);
    for (std::size_t i = 0; i < kLineCount; ++i) record.lines[i].decode(bytes.subspan(75 + i * kLineWidth, kLineWidth));
    return record;
}

std::array<std::uint8_t, UploadDescription::kSize> UploadDescription::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    std::span<std::uint8_t> out(bytes);
    name.encode(out.subspan(0, 14));
    uploader.encode(out.subspan(14, 29));
    date.encode(out.subspan(43, 25));
    put_i32(out, 68, size);
    bytes[72] = conference;
    put_u16(out, 73, private_flag);
    for (std::size_t i = 0; i < kLineCount; ++i) lines[i].encode(out.subspan(75 + i * kLineWidth, kLineWidth));
    return bytes;
}

// Clamps at both ends before narrowing: 0 becomes 1024, and 3000000000 becomes 2147483647 instead
// of turning negative in the signed field.
void UploadDescription::set_size(std::uint64_t length) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (length < static_cast<std::uint64_t>(kMinimumSize)) length = kMinimumSize;
    size = static_cast<std::int32_t>(length > kMax ? kMax : length);
}

std::optional<std::uint32_t> UploadDescription::checked_size() const {
    if (size <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(size);
}

// The field is unsigned, so only the upper bound needs a test. 0 is returned as a value, distinct
// from the nullopt given for 21.
std::optional<int> UploadDescription::checked_conference() const {
    if (conference > kMaxConference) return std::nullopt;
    return conference;
}

std::vector<std::string_view> UploadDescription::description() const {
    std::vector<std::string_view> shown;
    for (const auto& line : lines) {
        if (line.empty()) break;
        shown.push_back(line.text());
    }
    return shown;
}

}  // namespace zq::formats
