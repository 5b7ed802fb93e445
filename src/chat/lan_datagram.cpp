/*
 * Turns a chat line into the bytes that travel between machines, and back. Both directions share
 * one fixed layout, 95 bytes without a key and 127 with one, so sender and receiver need the same
 * key. Decoding checks size, magic, version, MAC, area and tag in that order, then rebuilds the
 * text without the bytes a terminal should not get.
 */
#include "chat/lan_datagram.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace zq::chat {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'Z', 'Q', 'L', 'C'};
constexpr std::uint8_t kVersion = 1;

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    return value;
}

std::array<std::uint8_t, kLanMacBytes> mac_of(std::span<const std::uint8_t> message, const LanKey& key) {
    std::array<std::uint8_t, kLanMacBytes> mac{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, message.data(), message.size());
    crypto_auth_hmacsha256_final(&state, mac.data());
    return mac;
}

// What a caller's terminal may be sent: printable text, LF and BEL.
bool showable(std::uint8_t byte) { return (byte >= 32 && byte != 127) || byte == '\n' || byte == 7; }

}  // namespace

std::vector<std::uint8_t> encode_lan_datagram(const LanDatagram& datagram, const LanKey& key) {
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    out.push_back(kVersion);
    out.push_back(static_cast<std::uint8_t>(datagram.area));
    put32(out, datagram.machine);
    put32(out, datagram.sequence);
    out.insert(out.end(), datagram.line.begin(), datagram.line.end());
    // The last byte of the line, zeroed before the MAC is made so that the MAC covers it.
    out.back() = 0;
    if (!key.empty()) {
        auto mac = mac_of(out, key);
        out.insert(out.end(), mac.begin(), mac.end());
    }
    return out;
}

LanDecoded decode_lan_datagram(std::span<const std::uint8_t> bytes, const LanKey& key) {
    const std::size_t body = kLanEnvelopeBytes + kLanLineBytes;
    // The exact size makes the fixed offsets below valid. It also drops an unsigned datagram when
    // a key is set, and a signed one when none is.
    if (bytes.size() != body + (key.empty() ? 0 : kLanMacBytes)) return {std::nullopt, LanDrop::Size};
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return {std::nullopt, LanDrop::Magic};
    if (bytes[4] != kVersion) return {std::nullopt, LanDrop::Version};
    if (!key.empty()) {
        auto mac = mac_of(bytes.first(body), key);
        // Compares in constant time, so the duration does not tell how many bytes matched.
        if (sodium_memcmp(mac.data(), bytes.data() + body, kLanMacBytes) != 0) return {std::nullopt, LanDrop::Mac};
    }
    LanDatagram datagram;
    datagram.area = bytes[5];
    if (datagram.area >= kLanAreas) return {std::nullopt, LanDrop::Area};
    datagram.machine = get32(bytes, 6);
    datagram.sequence = get32(bytes, 10);
    auto line = bytes.subspan(kLanEnvelopeBytes, kLanLineBytes);
    if (line[0] != lan_area_tag(datagram.area)) return {std::nullopt, LanDrop::Tag};
    datagram.line[0] = line[0];
    // Kept bytes close up: 'A', ESC, 'B' becomes 'A', 'B'. Nothing is written past byte 79, so
    // byte 80 keeps its zero.
    std::size_t out = 1;
    for (std::size_t i = 1; i + 1 < kLanLineBytes && line[i] != 0; ++i)
        if (showable(line[i])) datagram.line[out++] = line[i];
    // The drop reason has no meaning here; callers test datagram first.
    return {datagram, LanDrop::Size};
}

}  // namespace zq::chat
