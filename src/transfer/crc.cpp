/*
 * Computes both checks incrementally, so a block may be fed in pieces by passing each result to
 * the next call.
 */
#include "transfer/crc.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace zq::transfer {

namespace {

// An entry is the remainder of one byte after eight shifts: 1 becomes 0100h, reaches 8000h after
// seven, and the eighth drops the top bit and leaves 1021h.
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = make_crc16_table();

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
    return crc;
}

std::uint32_t crc32_update(std::uint32_t running, std::span<const std::uint8_t> bytes) {
    // zlib keeps the complemented form between calls.
    uLong value = ~running & 0xFFFFFFFFu;
    std::span<const std::uint8_t> rest = bytes;
    // An empty span must not reach zlib, which answers a null pointer with its start value; the
    // cap keeps each length within uInt.
    while (!rest.empty()) {
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(rest.size(), 1u << 30));
        value = ::crc32(value, rest.data(), chunk);
        rest = rest.subspan(chunk);
    }
    return ~static_cast<std::uint32_t>(value);
}

}  // namespace zq::transfer
