#pragma once
// The user file of the earlier layout: 128-byte records, record n at n * 128, no header.
// Only the fields that carry over to the current record are read; the rest of the old record
// (offsets 56, 60-61, 92 and 125-127) has no place in the new layout and is dropped.
//
//   offset width field
//        0  29  name                 zero-terminated; empty = unused record
//       29   1  expert
//       30  26  last_call_text       "Www Mmm dd hh:mm:ss yyyy", local time
//       57   2  kb_today
//       59   1  calls_today
//       62  14  password             zero-terminated, in the clear
//       76   1  level
//       77   1  keep
//       78   2  expiry_month         only the low byte is used
//       80   2  expiry_day           only the low byte is used
//       82   2  expiry_year          only the low byte is used
//       84   4  bonus_today
//       88   2  screen_length        only the low byte is used
//       90   2  line_feeds           only the low byte is used
//       93   4  seconds_today
//       97   2  uploads
//       99   2  downloads
//      101   1  prompt_bell
//      102  20  city                 zero-terminated
//      122   3  conferences          the same bit order as the current record
// All numbers little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/message_header.h"

namespace zq::usermig {

struct OldUserRecord {
    static constexpr std::size_t kSize = 128;

    formats::FixedText<29> name;
    std::uint8_t expert = 0;
    formats::FixedText<26> last_call_text;
    std::uint16_t kb_today = 0;
    std::uint8_t calls_today = 0;
    formats::FixedText<14> password;
    std::uint8_t level = 0;
    std::uint8_t keep = 0;
    std::uint16_t expiry_month = 0;
    std::uint16_t expiry_day = 0;
    std::uint16_t expiry_year = 0;
    std::uint32_t bonus_today = 0;
    std::uint16_t screen_length = 0;
    std::uint16_t line_feeds = 0;
    std::uint32_t seconds_today = 0;
    std::uint16_t uploads = 0;
    std::uint16_t downloads = 0;
    std::uint8_t prompt_bell = 0;
    formats::FixedText<20> city;
    std::array<std::uint8_t, 3> conferences{};

    static OldUserRecord decode(std::span<const std::uint8_t, kSize> bytes);

    bool is_empty() const { return name.empty(); }
};

}  // namespace zq::usermig
