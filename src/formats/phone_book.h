#pragma once
// The terminal's phone book "ZQ-BBS.PHN": a 256-byte header of terminal settings, then pages of
// 30 entries of 136 bytes (4080 bytes a page). Entry k of page p is number p * 30 + k + 1.
//
// Header:                                   Entry:
//   offset width field                        offset width field
//        0    50 dialing prefix, NUL-ended         0    30 system name, NUL-ended
//       50    50 dialing suffix, NUL-ended        30    15 phone number, NUL-ended
//      100     2 seconds between redials          45     6 rate as text ("300" ... "38400")
//      102   154 modem init string, NUL-ended     51     1 parity 'N', 'O' or 'E'
//                                                 52     2 data bits (7 or 8)
//                                                 54     2 stop bits (1 or 2)
//                                                 56    80 zero (kept as read)
// Numbers are 16-bit little-endian. An all-zero entry is empty; a new page is all zeros.
#include <array>
#include <cstdint>
#include <span>

#include "formats/file_area_fields.h"

namespace zq::formats {

struct PhoneBookHeader {
    static constexpr std::size_t kSize = 256;
    static constexpr std::size_t kEditedLength = 35;   // what the parameter box lets the sysop type

    ZeroText<50> prefix;
    ZeroText<50> suffix;
    std::uint16_t redial_delay = 0;
    ZeroText<154> init;

    static PhoneBookHeader decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;
};

struct PhoneEntry {
    static constexpr std::size_t kSize = 136;

    ZeroText<30> name;
    ZeroText<15> number;
    ZeroText<6> rate;
    char parity = 0;
    std::uint16_t data_bits = 0;
    std::uint16_t stop_bits = 0;
    std::array<std::uint8_t, 80> rest{};

    bool empty() const;
    static PhoneEntry decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;
};

struct PhonePage {
    static constexpr std::size_t kEntries = 30;
    static constexpr std::size_t kSize = kEntries * PhoneEntry::kSize;   // 4080

    std::array<PhoneEntry, kEntries> entries{};

    static PhonePage decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;
};

// The file offset of page index (from 0).
constexpr std::int64_t phone_page_offset(std::int64_t index) {
    return static_cast<std::int64_t>(PhoneBookHeader::kSize) + index * static_cast<std::int64_t>(PhonePage::kSize);
}

}  // namespace zq::formats
