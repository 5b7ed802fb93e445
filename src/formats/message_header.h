#pragma once
// The 256-byte header in front of every message of a section file.
//
//   offset width field
//        0   4  number                 signed; 1 or more, rising along the chain
//        4   2  from_caller            user-file record of the writer (from 1); 0 = not a local caller
//        6   2  to_caller              record of the addressee; 0 = "ALL" or a name not in the user file
//        8  28  posted                 "Www Mmm dd hh:mm:ss yyyy", zero-filled
//       36   1  private_flag           1 = private
//       37   4  reply_to               signed; the message this one answers, 0 = none
//       41   4  reply                  signed; the first answer to this one, 0 = none
//       45   1  received               1 = read by its addressee
//       46   4  reply_exists           non-zero when another program has noted a reply
//       50   4  reserved_50
//       54   1  flagged_for_deletion   1 = a caller asked for it to be deleted
//       55   1  deleted                1 = deleted; skipped by every walk
//       56  72  subject                at most 70 characters, zero-filled
//      128  36  from_name
//      164  36  to_name
//      200   2  destination_net
//      202   2  destination_node
//      204   4  next_offset            signed; offset of the next header, file length for the last
//      208   4  previous_offset        signed; offset of the previous header, 0 for the first
//      212   2  text_length            text bytes after the header
//      214   2  attributes             bit 0 = private; other bits belong to mail processors
//      216   2  origin_net
//      218   2  origin_node
//      220   2  reserved_220
//      222  20  sent                   text; filled in by a mail processor
//      242  14  reserved_242
// All numbers little-endian. Flags are kept as the byte found, so foreign values survive a copy.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zq::formats {

// A zero-terminated text in a fixed field. The bytes after the terminator are kept as found, so a
// header copied without touching the field is copied byte for byte.
template <std::size_t N>
struct FixedText {
    std::array<std::uint8_t, N> bytes{};

    // The text up to the first zero (or the whole field when there is none).
    std::string text() const {
        std::size_t length = 0;
        while (length < N && bytes[length] != 0) ++length;
        return std::string(reinterpret_cast<const char*>(bytes.data()), length);
    }
    bool empty() const { return bytes[0] == 0; }
    // Stores value cut to N - 1 bytes (so a terminator always follows), zero-filling the rest.
    void assign(std::string_view value) {
        bytes.fill(0);
        const std::size_t length = value.size() < N ? value.size() : N - 1;
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(value[i]);
    }
    bool operator==(const FixedText&) const = default;
};

struct MessageHeader {
    static constexpr std::size_t kSize = 256;
    static constexpr std::uint16_t kAttributePrivate = 0x0001;

    std::int32_t number = 0;
    std::uint16_t from_caller = 0;
    std::uint16_t to_caller = 0;
    FixedText<28> posted;
    std::uint8_t private_flag = 0;
    std::int32_t reply_to = 0;
    std::int32_t reply = 0;
    std::uint8_t received = 0;
    std::uint32_t reply_exists = 0;
    std::array<std::uint8_t, 4> reserved_50{};
    std::uint8_t flagged_for_deletion = 0;
    std::uint8_t deleted = 0;
    FixedText<72> subject;
    FixedText<36> from_name;
    FixedText<36> to_name;
    std::uint16_t destination_net = 0;
    std::uint16_t destination_node = 0;
    std::int32_t next_offset = 0;
    std::int32_t previous_offset = 0;
    std::uint16_t text_length = 0;
    std::uint16_t attributes = 0;
    std::uint16_t origin_net = 0;
    std::uint16_t origin_node = 0;
    std::array<std::uint8_t, 2> reserved_220{};
    FixedText<20> sent;
    std::array<std::uint8_t, 14> reserved_242{};

    static MessageHeader decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;

    bool is_private() const { return private_flag != 0; }
    bool is_received() const { return received != 0; }
    bool is_flagged_for_deletion() const { return flagged_for_deletion != 0; }
    bool is_deleted() const { return deleted != 0; }

    bool operator==(const MessageHeader&) const = default;
};

// The 8 bytes at the start of a section file.
//
//   offset width field
//        0   4  highest_number   signed; highest message number used in the file, 0 when none
//        4   4  message_count    signed; messages appended to the file
struct SectionFileHeader {
    static constexpr std::size_t kSize = 8;

    std::int32_t highest_number = 0;
    std::int32_t message_count = 0;

    static SectionFileHeader decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> encode() const;

    bool operator==(const SectionFileHeader&) const = default;
};

// The offset of the first message header in a section file.
inline constexpr std::int64_t kFirstMessageOffset = SectionFileHeader::kSize;

}  // namespace zq::formats
