/*
 * Converts a directory record to and from its bytes, and tests whether a path would survive the
 * trip.
 */
#include "formats/directory_record.h"

namespace zq::formats {

DirectoryRecord DirectoryRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
    DirectoryRecord record;
    record.path.decode(bytes);
    return record;
}

std::array<std::uint8_t, DirectoryRecord::kSize> DirectoryRecord::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    path.encode(bytes);
    return bytes;
}

bool DirectoryRecord::fits(std::string_view path) {
    // The limit is 95 characters, leaving room for the NUL; the size test must precede path[1].
    return path.size() >= 2 && path.size() <= ZeroText<96>::kMaxLength && path[1] == ':' &&
           path.find('\0') == std::string_view::npos;
}

}  // namespace zq::formats
