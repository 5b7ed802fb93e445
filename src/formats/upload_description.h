#pragma once
// UploadDescription: one 1195-byte record of "UPLOADS.DSC", the description of a file waiting in
// the upload directory.
//
//   offset width field
//        0    14 file name, NUL-terminated, upper case, up to 12 characters
//       14    29 uploader's name, NUL-terminated
//       43    25 upload date and time, 24 characters ("Wed Dec 23 13:51:59 2026"), NUL-terminated
//       68     4 file size in bytes, signed; sizes below 1024 are stored as 1024
//       72     1 conference number 1-20, 0 = no conference
//       73     2 private flag: 1 = private file for the sysop, 0 = public
//       75  20x56 description lines 1-20, NUL-terminated; the first empty line ends the description
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/file_area_fields.h"

namespace zq::formats {

struct UploadDescription {
    static constexpr std::size_t kSize = 1195;
    static constexpr std::size_t kLineCount = 20;
    static constexpr std::size_t kLineWidth = 56;
    static constexpr std::size_t kMaxTypedLine = 53;   // what the description prompt accepts
    static constexpr std::int32_t kMinimumSize = 1024;
    static constexpr int kMaxConference = 20;

    ZeroText<14> name;
    ZeroText<29> uploader;
    ZeroText<25> date;
    std::int32_t size = 0;
    std::uint8_t conference = 0;
    std::uint16_t private_flag = 0;
    std::array<ZeroText<kLineWidth>, kLineCount> lines{};

    static UploadDescription decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;

    // Any value but 0 counts as private: a damaged flag keeps the file from callers rather than
    // showing a file the sysop hid.
    bool is_private() const { return private_flag != 0; }
    void set_private(bool value) { private_flag = value ? 1 : 0; }
    // Stores a file length as the record keeps it: at least 1024, at most what 32 bits hold.
    void set_size(std::uint64_t length);
    // The size, or nullopt when it is 0 or negative (a record no listing may show).
    std::optional<std::uint32_t> checked_size() const;
    // The conference 1-20, 0 for none, nullopt for a number no board has.
    std::optional<int> checked_conference() const;
    // The description lines up to the first empty one.
    std::vector<std::string_view> description() const;

    bool operator==(const UploadDescription&) const = default;
};

}  // namespace zq::formats
