#pragma once
// Field helpers shared by the file-area records: zero-terminated text in fixed-width fields and
// little-endian integers. A text field keeps every byte it was decoded from, including what lies
// after the terminator, so a record that is read and written back is unchanged.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zq::formats {

template <std::size_t Width>
struct ZeroText {
    std::array<char, Width> bytes{};

    static constexpr std::size_t kWidth = Width;
    static constexpr std::size_t kMaxLength = Width - 1;

    // The text up to the first NUL; a field without one yields all its bytes.
    std::string_view text() const {
        auto end = std::find(bytes.begin(), bytes.end(), '\0');
        return {bytes.data(), static_cast<std::size_t>(end - bytes.begin())};
    }
    // Zero-fills the field, then copies at most kMaxLength characters. False when text was cut.
    bool set(std::string_view value) {
        bytes.fill('\0');
        std::size_t length = std::min(value.size(), kMaxLength);
        std::copy_n(value.begin(), length, bytes.begin());
        return length == value.size();
    }
    bool empty() const { return bytes[0] == '\0'; }

    void decode(std::span<const std::uint8_t> from) {
        for (std::size_t i = 0; i < Width; ++i) bytes[i] = static_cast<char>(from[i]);
    }
    void encode(std::span<std::uint8_t> to) const {
        for (std::size_t i = 0; i < Width; ++i) to[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    bool operator==(const ZeroText&) const = default;
};

inline std::uint16_t get_u16(std::span<const std::uint8_t> from, std::size_t offset) {
    return static_cast<std::uint16_t>(from[offset] | (from[offset + 1] << 8));
}
inline std::uint32_t get_u32(std::span<const std::uint8_t> from, std::size_t offset) {
    return static_cast<std::uint32_t>(from[offset]) | (static_cast<std::uint32_t>(from[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(from[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(from[offset + 3]) << 24);
}
inline std::int32_t get_i32(std::span<const std::uint8_t> from, std::size_t offset) {
    return static_cast<std::int32_t>(get_u32(from, offset));
}
inline void put_u16(std::span<std::uint8_t> to, std::size_t offset, std::uint16_t value) {
    to[offset] = static_cast<std::uint8_t>(value);
    to[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put_u32(std::span<std::uint8_t> to, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) to[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void put_i32(std::span<std::uint8_t> to, std::size_t offset, std::int32_t value) {
    put_u32(to, offset, static_cast<std::uint32_t>(value));
}

}  // namespace zq::formats
