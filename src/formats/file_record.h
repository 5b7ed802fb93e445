#pragma once
// FileRecord: the 32-byte record of a file database that describes one file of the directory
// named by the nearest DirectoryRecord before it.
//
//   offset width field
//        0     4 link (zero on disk; an in-memory list node keeps its link here)
//        4    13 file name, NUL-terminated; this system writes the whole "NAME.EXT" here
//       17     5 extension, NUL-terminated; empty in records this system writes
//       22     1 DOS attribute byte (bit 1 hidden = private, bit 3 volume label, bit 4 directory)
//       23     2 DOS packed time of last change
//       25     2 DOS packed date of last change
//       27     4 file size in bytes, signed
//       31     1 reserved, zero
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/file_area_fields.h"

namespace zq::formats {

// DOS attribute bits.
constexpr std::uint8_t kAttributeReadOnly = 0x01;
constexpr std::uint8_t kAttributeHidden = 0x02;
constexpr std::uint8_t kAttributeSystem = 0x04;
constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
constexpr std::uint8_t kAttributeDirectory = 0x10;
constexpr std::uint8_t kAttributeArchive = 0x20;

struct FileRecord {
    static constexpr std::size_t kSize = 32;

    std::array<std::uint8_t, 4> link{};
    ZeroText<13> name;
    ZeroText<5> extension;
    std::uint8_t attributes = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::int32_t size = 0;
    std::uint8_t reserved = 0;

    static FileRecord decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;

    // The name as callers see it: the name field, plus "." and the extension when that is set.
    std::string display_name() const;
    bool hidden() const { return (attributes & kAttributeHidden) != 0; }
    // The size, or nullopt for a negative one (a damaged record).
    std::optional<std::uint32_t> checked_size() const;
    // The time of last change in local-epoch seconds, or nullopt for an impossible date or time.
    std::optional<std::int64_t> modified() const;

    bool operator==(const FileRecord&) const = default;
};

}  // namespace zq::formats
