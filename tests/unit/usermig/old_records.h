#pragma once
// Old-layout (128-byte) user records laid out byte by byte, as the earlier program wrote them.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zq::testing {

using OldBytes = std::array<std::uint8_t, 128>;

inline void put_text(OldBytes& to, std::size_t offset, std::string_view text) {
    std::memcpy(to.data() + offset, text.data(), text.size());
}
inline void put_u16(OldBytes& to, std::size_t offset, std::uint16_t value) {
    to[offset] = static_cast<std::uint8_t>(value);
    to[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put_u32(OldBytes& to, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) to[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A caller with every field set to a distinct value, the 2-byte fields with a high byte the new
// record has no room for, junk after each text's terminator and in the bytes that are dropped.
inline OldBytes old_caller(std::string_view name, std::string_view date, std::string_view password) {
    OldBytes b{};
    b.fill(0xEE);   // whatever is not set below is junk the new record must not carry
    std::memset(b.data(), 0, 29);
    put_text(b, 0, name);
    b[29] = 1;                                   // expert
    std::memset(b.data() + 30, 0, 26);
    put_text(b, 30, date);
    b[55] = 'J';                                 // after the date's terminator
    put_u16(b, 57, 0x0123);                      // kb_today
    b[59] = 4;                                   // calls_today
    std::memset(b.data() + 62, 0, 14);
    put_text(b, 62, password);
    b[76] = 9;                                   // level
    b[77] = 1;                                   // keep
    put_u16(b, 78, 0x010C);                      // expiry month 12
    put_u16(b, 80, 0x5A1F);                      // expiry day 31
    put_u16(b, 82, 0xA55D);                      // expiry year 93
    put_u32(b, 84, 0x00012345);                  // bonus_today
    put_u16(b, 88, 0x7F17);                      // screen length 23
    put_u16(b, 90, 0x3301);                      // line feeds on
    put_u32(b, 93, 0x00004321);                  // seconds_today
    put_u16(b, 97, 0x0201);                      // uploads
    put_u16(b, 99, 0x0403);                      // downloads
    b[101] = 7;                                  // prompt bell
    std::memset(b.data() + 102, 0, 20);
    put_text(b, 102, "BERLIN");
    b[115] = 'Z';                                // after the city's terminator
    b[122] = 0x81;                               // conferences 1 and 8
    b[123] = 0x00;
    b[124] = 0x08;                               // conference 20
    return b;
}

inline OldBytes old_empty_record() {
    OldBytes b{};
    b.fill(0x20);   // an unused slot: no name, the rest of no interest
    b[0] = 0;
    return b;
}

inline std::string as_string(const OldBytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace zq::testing
