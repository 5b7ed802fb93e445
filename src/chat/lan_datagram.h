#pragma once
// The LAN chat's datagram between machines: the 81-byte line the nodes show, unchanged, inside a
// small envelope that says which board program sent it, for which chat area, from which machine
// and in which order, and (with a shared key) proves the sender knows the key.
//
//   offset  size  contents
//   0       4     magic "ZQLC"
//   4       1     version (1)
//   5       1     chat area index 0-6 (0-5 conferences 1-6, 6 the main area)
//   6       4     machine id, little-endian
//   10      4     sequence number of the machine's lines, little-endian
//   14      81    the line: byte 0 the area's tag, then prefix, blank and text, zero-padded;
//                 byte 80 is always 0
//   95      32    HMAC-SHA-256 of bytes 0-94 under the shared key (only when a key is set)
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zq::chat {

inline constexpr std::size_t kLanLineBytes = 81;
inline constexpr std::size_t kLanEnvelopeBytes = 14;
inline constexpr std::size_t kLanMacBytes = 32;
inline constexpr int kLanAreas = 7;
inline constexpr int kLanMainArea = 6;

// The tag of area a in the first byte of its lines: the area's name number, the same on every
// machine (a + 1, never 0).
constexpr std::uint8_t lan_area_tag(int area) { return static_cast<std::uint8_t>(area + 1); }

struct LanDatagram {
    int area = kLanMainArea;
    std::uint32_t machine = 0;
    std::uint32_t sequence = 0;
    std::array<std::uint8_t, kLanLineBytes> line{};
};

using LanKey = std::vector<std::uint8_t>;   // empty: no key

std::vector<std::uint8_t> encode_lan_datagram(const LanDatagram& datagram, const LanKey& key);

enum class LanDrop { Size, Magic, Version, Area, Tag, Mac };

// A received datagram as it may be shown, or why it is dropped: the wrong size for the key
// setting, not ours, an area there is not, a tag that is not the area's, a bad or missing MAC.
// The text is made safe to show: byte 80 forced to 0 and control bytes other than LF and BEL
// removed.
struct LanDecoded {
    std::optional<LanDatagram> datagram;
    LanDrop drop = LanDrop::Size;
};
LanDecoded decode_lan_datagram(std::span<const std::uint8_t> bytes, const LanKey& key);

}  // namespace zq::chat
