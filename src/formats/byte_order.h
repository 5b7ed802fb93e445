#pragma once
// Little-endian integers inside fixed records, as every file of the board stores them.
// Callers check the record's length once, before the first field is read.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zq::formats {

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
