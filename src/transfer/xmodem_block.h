#pragma once
// Xmodem blocks on the wire: header byte, block number, its complement, 128 or 1024 data bytes,
// then an 8-bit sum or a CRC-16 high byte first.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zq::transfer {

namespace xmodem {
inline constexpr std::uint8_t SOH = 0x01;  // 128-byte block
inline constexpr std::uint8_t STX = 0x02;  // 1024-byte block
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t CAN = 0x18;
inline constexpr std::uint8_t CRC_REQUEST = 'C';
inline constexpr std::uint8_t PAD = 0x1A;  // fills the tail of a last block
}  // namespace xmodem

std::uint8_t xmodem_checksum(std::span<const std::uint8_t> data);

// Appends the block; data shorter than block_size (128 or 1024) is padded with 1Ah.
void xmodem_build_block(std::vector<std::uint8_t>& out, std::uint8_t number, std::span<const std::uint8_t> data,
                        std::size_t block_size, bool crc);

}  // namespace zq::transfer
