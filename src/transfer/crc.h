#pragma once
// The two checks of the transfer protocols: CRC-16/XMODEM (polynomial 1021h, initial 0, no
// reflection) and the standard CRC-32 (zlib's, vectorised).
#include <cstdint>
#include <span>

namespace zq::transfer {

std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes);
inline std::uint16_t crc16_update(std::uint16_t crc, std::uint8_t byte) {
    return crc16_update(crc, std::span<const std::uint8_t>(&byte, 1));
}
inline std::uint16_t crc16(std::span<const std::uint8_t> bytes) { return crc16_update(0, bytes); }

// Running CRC-32 without the final complement, started at FFFFFFFFh: a block with its sent
// (complemented, low byte first) CRC appended ends at kCrc32Residue.
inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCrc32Residue = 0xDEBB20E3u;
std::uint32_t crc32_update(std::uint32_t running, std::span<const std::uint8_t> bytes);

}  // namespace zq::transfer
