#pragma once
// The user file's 256-byte record (one per caller, no header, record n at (n - 1) * 256) and the
// user log's 120-byte record (one per call).
//
// UserRecord, little-endian:
//   offset width field
//        0  29  name                 upper case, "FIRST LAST" (one word for the sysop); empty = free
//       29  14  password             the old plain form; kept zero once the password is hashed
//       43   1  expert               1 = menus not shown
//       44   4  last_call            local-epoch seconds
//       48   4  seconds_today        seconds used on the day of last_call
//       52   4  bonus_today          upload bonus seconds earned that day
//       56   4  last_message_scan
//       60   4  last_file_scan
//       64   4  reserved_64
//       68   2  kb_today             kilobytes downloaded that day
//       70   1  calls_today
//       71   1  level                1 to 10 (11 = locked out)
//       72   1  keep                 non-zero: the sysop's purge leaves the caller alone
//       73   1  expiry_month         subscription expiry
//       74   1  expiry_day
//       75   1  expiry_year          year of the century
//       76   1  screen_length        0 = 24
//       77   1  line_feeds           non-zero: send line feeds
//       78   1  reserved_78
//       79   2  uploads
//       81   2  downloads
//       83   1  prompt_bell          7 = on
//       84   3  conferences          conference k (1-20) is bit (k - 1) % 8 of byte (k - 1) / 8
//       87  10  reserved_87
//       97   1  birth_month
//       98   1  birth_day
//       99   1  birth_year
//      100  30  street
//      130  20  city
//      150   3  state
//      153  11  zip
//      164  20  country
//      184  15  home_phone           "(AAA) PPP-NNNN"
//      199  15  work_phone           or the caller's own board's number when is_sysop
//      214   1  is_sysop             1 = the caller runs a board himself
//      215  41  password_hash        byte 215 = form (1 or 2): salt at 216-231, hash at 232-255 (see users/password.h)
// Texts are zero-terminated within their field; the bytes after the terminator, the reserved
// fields and the flag bytes are kept as found, so decode then encode gives the same 256 bytes.
//
// UserLogRecord, texts zero-filled after their end:
//        0  30  name
//       30  30  began                the 24-character date text of the call's start
//       60  30  time_online          "HH:MM:SS"
//       90  10  rate                 " 300", "1200", "2400", "4800" or "9600"
//      100  20  city
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/message_header.h"

namespace zq::formats {

struct UserRecord {
    static constexpr std::size_t kSize = 256;
    static constexpr std::size_t kNameSize = 29;
    static constexpr int kConferences = 20;

    FixedText<29> name;
    FixedText<14> password;
    std::uint8_t expert = 0;
    std::uint32_t last_call = 0;
    std::uint32_t seconds_today = 0;
    std::uint32_t bonus_today = 0;
    std::uint32_t last_message_scan = 0;
    std::uint32_t last_file_scan = 0;
    std::array<std::uint8_t, 4> reserved_64{};
    std::uint16_t kb_today = 0;
    std::uint8_t calls_today = 0;
    std::uint8_t level = 0;
    std::uint8_t keep = 0;
    std::uint8_t expiry_month = 0;
    std::uint8_t expiry_day = 0;
    std::uint8_t expiry_year = 0;
    std::uint8_t screen_length = 0;
    std::uint8_t line_feeds = 0;
    std::uint8_t reserved_78 = 0;
    std::uint16_t uploads = 0;
    std::uint16_t downloads = 0;
    std::uint8_t prompt_bell = 0;
    std::array<std::uint8_t, 3> conferences{};
    std::array<std::uint8_t, 10> reserved_87{};
    std::uint8_t birth_month = 0;
    std::uint8_t birth_day = 0;
    std::uint8_t birth_year = 0;
    FixedText<30> street;
    FixedText<20> city;
    FixedText<3> state;
    FixedText<11> zip;
    FixedText<20> country;
    FixedText<15> home_phone;
    FixedText<15> work_phone;
    std::uint8_t is_sysop = 0;
    std::array<std::uint8_t, 41> password_hash{};

    static UserRecord decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;

    // Conference membership, k from 1 to 20; numbers outside that are never members.
    bool member_of(int conference) const;
    void set_member(int conference, bool member);

    bool is_free() const { return name.empty(); }
    bool operator==(const UserRecord&) const = default;
};

// The name field of an encoded record, without decoding the rest: what the search compares.
std::string_view record_name(std::span<const std::uint8_t, UserRecord::kSize> bytes);

struct UserLogRecord {
    static constexpr std::size_t kSize = 120;

    FixedText<30> name;
    FixedText<30> began;
    FixedText<30> time_online;
    FixedText<10> rate;
    FixedText<20> city;

    static UserLogRecord decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;

    bool operator==(const UserLogRecord&) const = default;
};

// The log's rate text for a connect-rate index (0 = 300 ... 4 = 9600; faster rates log as 9600).
std::string_view user_log_rate_text(int rate_index);

}  // namespace zq::formats
