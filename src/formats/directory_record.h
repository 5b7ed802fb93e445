#pragma once
// DirectoryRecord: the 96-byte record of a file database that names the directory of the file
// records after it.
//
//   offset width field
//        0    96 directory path, drive letter first, ending with "\", NUL-terminated, zero-filled
//
// The second byte of a directory path is always ":"; readers tell the two record kinds of a
// database apart by it.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/file_area_fields.h"

namespace zq::formats {

struct DirectoryRecord {
    static constexpr std::size_t kSize = 96;

    ZeroText<96> path;

    // True when bytes, the start of a database record, begin a DirectoryRecord.
    static bool starts_here(std::span<const std::uint8_t> bytes) { return bytes.size() >= 2 && bytes[1] == ':'; }

    static DirectoryRecord decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;

    // True when path can be stored and read back as a DirectoryRecord: it fits, has no NUL and
    // carries the ":" of a drive letter as its second character.
    static bool fits(std::string_view path);

    bool operator==(const DirectoryRecord&) const = default;
};

}  // namespace zq::formats
