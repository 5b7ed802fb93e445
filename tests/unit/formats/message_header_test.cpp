/*
 * Checks the fixed-size message header codec from both directions: raw bytes with known values
 * must decode to the expected fields, and fields set one at a time must encode to exactly their
 * own bytes. The byte-writing helpers build the input without using the codec, so an offset that
 * is wrong in both decode and encode still shows up. Decoding and encoding again must also
 * reproduce reserved bytes and text leftovers. The last two tests cover the text field type and
 * the small two-counter section header in the same way.
 */
#include "formats/message_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace zq::formats {
namespace {

using Bytes = std::array<std::uint8_t, MessageHeader::kSize>;

// Writes the low byte first: 300 is 0x012C, so it is stored as 2C 01. The caller must leave room
// for two bytes, since the array index is not checked.
void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The value is taken as unsigned, so a negative number is passed as its two's complement pattern
// and the shifts stay well defined. For example, 70000 is 0x00011170 and becomes 70 11 01 00.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies the characters without their terminator. The field has to be zeroed beforehand, or text()
// would run on into whatever filled it.
void put_text(Bytes& bytes, std::size_t at, const char* text) { std::memcpy(&bytes[at], text, std::strlen(text)); }

// A header as another program might leave it: every field set, reserved bytes not zero, and
// leftovers after the terminators of the text fields.
Bytes foreign_header() {
    Bytes bytes{};
    // The filler runs from 0xA0 to 0xAC and is never zero, so a reserved byte that the codec
    // dropped or cleared would differ after a round trip.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i % 13);
    // 70000 does not fit in 16 bits, so reading only half of the field would be noticed.
    put32(bytes, 0, 70000);
    put16(bytes, 4, 300);
    put16(bytes, 6, 0x1234);
    std::memset(&bytes[8], 0, 28);
    put_text(bytes, 8, "Wed Dec 23 13:51:59 2026");
    bytes[36] = 1;
    put32(bytes, 37, 0xFFFFFFFE);   // -2
    put32(bytes, 41, 69999);
    bytes[45] = 1;
    put32(bytes, 46, 0xDEADBEEF);
    // 50..53 reserved: left as filled
    bytes[54] = 2;
    bytes[55] = 1;
    std::memset(&bytes[56], 0, 72);
    put_text(bytes, 56, "Subject line");
    bytes[56 + 40] = 'X';           // leftover after the terminator
    std::memset(&bytes[128], 0, 36);
    put_text(bytes, 128, "JOHN SMITH");
    std::memset(&bytes[164], 0, 36);
    put_text(bytes, 164, "ALL");
    put16(bytes, 200, 105);
    put16(bytes, 202, 7);
    put32(bytes, 204, 0x00012345);
    put32(bytes, 208, 0x00000108);
    put16(bytes, 212, 65535);
    put16(bytes, 214, 0x8001);
    put16(bytes, 216, 250);
    put16(bytes, 218, 42);
    // 220..221 reserved
    std::memset(&bytes[222], 0, 20);
    // These 19 characters leave one zero in the 20-byte field, at byte 241, which ends the text
    // before the reserved bytes.
    put_text(bytes, 222, "23 Dec 26  13:52:00");
    // 242..255 reserved
    return bytes;
}

TEST(MessageHeader, DecodesEveryFieldAtItsOffset) {
    const Bytes bytes = foreign_header();
    const MessageHeader h = MessageHeader::decode(bytes);
    EXPECT_EQ(h.number, 70000);
    EXPECT_EQ(h.from_caller, 300);
    EXPECT_EQ(h.to_caller, 0x1234);
    EXPECT_EQ(h.posted.text(), "Wed Dec 23 13:51:59 2026");
    EXPECT_EQ(h.private_flag, 1);
    EXPECT_TRUE(h.is_private());
    // The stored 0xFFFFFFFE must come back as a signed value, while reply_exists below keeps its
    // top bit as an unsigned one.
    EXPECT_EQ(h.reply_to, -2);
    EXPECT_EQ(h.reply, 69999);
    EXPECT_TRUE(h.is_received());
    EXPECT_EQ(h.reply_exists, 0xDEADBEEFu);
    EXPECT_EQ(h.reserved_50[0], bytes[50]);
    EXPECT_EQ(h.flagged_for_deletion, 2);
    EXPECT_TRUE(h.is_deleted());
    EXPECT_EQ(h.subject.text(), "Subject line");
    // text() stops at the first zero, but the raw array must still hold what lies behind it: byte
    // 56 + 40 = 96 of the header is index 40 of the subject.
    EXPECT_EQ(h.subject.bytes[40], 'X');
    EXPECT_EQ(h.from_name.text(), "JOHN SMITH");
    EXPECT_EQ(h.to_name.text(), "ALL");
    EXPECT_EQ(h.destination_net, 105);
    EXPECT_EQ(h.destination_node, 7);
    EXPECT_EQ(h.next_offset, 0x12345);
    EXPECT_EQ(h.previous_offset, 0x108);
    EXPECT_EQ(h.text_length, 65535);
    EXPECT_EQ(h.attributes, 0x8001);
    EXPECT_EQ(h.origin_net, 250);
    EXPECT_EQ(h.origin_node, 42);
    EXPECT_EQ(h.reserved_220[1], bytes[221]);
    EXPECT_EQ(h.sent.text(), "23 Dec 26  13:52:00");
    EXPECT_EQ(h.reserved_242[13], bytes[255]);
}

TEST(MessageHeader, EncodeGivesBackEveryByteItDecoded) {
    const Bytes bytes = foreign_header();
    EXPECT_EQ(MessageHeader::decode(bytes).encode(), bytes);

    // An all-zero record and a default-constructed header must be the same thing, because the
    // field-by-field test starts from such a header and expects zeros around the field it sets.
    Bytes zeros{};
    EXPECT_EQ(MessageHeader::decode(zeros), MessageHeader{});
    EXPECT_EQ(MessageHeader{}.encode(), zeros);
}

TEST(MessageHeader, EachFieldWrittenLandsAtItsOffsetAndNowhereElse) {
    // Field by field: set one field on an empty header and see exactly its bytes change.
    struct Case {
        const char* name;
        void (*set)(MessageHeader&);
        std::size_t offset;
        std::size_t width;
    };
    // Offsets and widths follow on from each other without a gap, from 0 up to 242 + 14 = 256. A
    // field added or resized here must keep that chain intact. The lambdas capture nothing, which
    // lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"number", [](MessageHeader& h) { h.number = -1; }, 0, 4},
        {"from_caller", [](MessageHeader& h) { h.from_caller = 0xFFFF; }, 4, 2},
        {"to_caller", [](MessageHeader& h) { h.to_caller = 0xFFFF; }, 6, 2},
        {"posted", [](MessageHeader& h) { h.posted.bytes.fill(0xFF); }, 8, 28},
        {"private", [](MessageHeader& h) { h.private_flag = 0xFF; }, 36, 1},
        {"reply_to", [](MessageHeader& h) { h.reply_to = -1; }, 37, 4},
        {"reply", [](MessageHeader& h) { h.reply = -1; }, 41, 4},
        {"received", [](MessageHeader& h) { h.received = 0xFF; }, 45, 1},
        {"reply_exists", [](MessageHeader& h) { h.reply_exists = 0xFFFFFFFF; }, 46, 4},
        {"reserved_50", [](MessageHeader& h) { h.reserved_50.fill(0xFF); }, 50, 4},
        {"flagged", [](MessageHeader& h) { h.flagged_for_deletion = 0xFF; }, 54, 1},
        {"deleted", [](MessageHeader& h) { h.deleted = 0xFF; }, 55, 1},
        {"subject", [](MessageHeader& h) { h.subject.bytes.fill(0xFF); }, 56, 72},
        {"from_name", [](MessageHeader& h) { h.from_name.bytes.fill(0xFF); }, 128, 36},
        {"to_name", [](MessageHeader& h) { h.to_name.bytes.fill(0xFF); }, 164, 36},
        {"destination_net", [](MessageHeader& h) { h.destination_net = 0xFFFF; }, 200, 2},
        {"destination_node", [](MessageHeader& h) { h.destination_node = 0xFFFF; }, 202, 2},
        {"next_offset", [](MessageHeader& h) { h.next_offset = -1; }, 204, 4},
        {"previous_offset", [](MessageHeader& h) { h.previous_offset = -1; }, 208, 4},
        {"text_length", [](MessageHeader& h) { h.text_length = 0xFFFF; }, 212, 2},
        {"attributes", [](MessageHeader& h) { h.attributes = 0xFFFF; }, 214, 2},
        {"origin_net", [](MessageHeader& h) { h.origin_net = 0xFFFF; }, 216, 2},
        {"origin_node", [](MessageHeader& h) { h.origin_node = 0xFFFF; }, 218, 2},
        {"reserved_220", [](MessageHeader& h) { h.reserved_220.fill(0xFF); }, 220, 2},
        {"sent", [](MessageHeader& h) { h.sent.bytes.fill(0xFF); }, 222, 20},
        {"reserved_242", [](MessageHeader& h) { h.reserved_242.fill(0xFF); }, 242, 14},
    };
    for (const Case& c : cases) {
        MessageHeader h;
        c.set(h);
        const Bytes bytes = h.encode();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The range is half open: reply_to at offset 37 with width 4 covers bytes 37 to 40,
            // and byte 41 already belongs to reply and must stay zero.
            const bool inside = i >= c.offset && i < c.offset + c.width;
            EXPECT_EQ(bytes[i], inside ? 0xFF : 0x00) << c.name << " byte " << i;
        }
        // Comparing whole headers also shows that a field full of 0xFF, such as a text without a
        // terminator, survives decoding.
        EXPECT_EQ(MessageHeader::decode(bytes), h) << c.name;
    }
}

TEST(MessageHeader, NumbersAreLittleEndian) {
    MessageHeader h;
    h.number = 0x01020304;
    h.text_length = 0x0A0B;
    const Bytes bytes = h.encode();
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[212], 0x0B);
    EXPECT_EQ(bytes[213], 0x0A);
}

TEST(FixedText, AssignKeepsATerminatorAndZeroFillsTheRest) {
    FixedText<8> field;
    // Starting from nonzero bytes proves that assign() itself writes the zeros behind "ABC".
    field.bytes.fill('z');
    field.assign("ABC");
    EXPECT_EQ(field.text(), "ABC");
    for (std::size_t i = 3; i < 8; ++i) EXPECT_EQ(field.bytes[i], 0);

    // Ten characters into eight bytes: the first seven are kept and the last byte is reserved for
    // the terminator.
    field.assign("0123456789");
    EXPECT_EQ(field.text(), "0123456");
    EXPECT_EQ(field.bytes[7], 0);

    field.bytes.fill('q');   // a field with no terminator at all reads to its end
    EXPECT_EQ(field.text(), "qqqqqqqq");
}

TEST(SectionFileHeader, CodecRoundTripsBothCounters) {
    // The counters are little-endian and signed: FF FF FF 7F is the largest 32-bit value, and 02
    // 01 00 80 is 0x80000102, which is negative.
    const std::array<std::uint8_t, 8> bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0x01, 0x00, 0x80};
    const SectionFileHeader h = SectionFileHeader::decode(bytes);
    EXPECT_EQ(h.highest_number, 0x7FFFFFFF);
    EXPECT_EQ(h.message_count, static_cast<std::int32_t>(0x80000102u));
    EXPECT_EQ(h.encode(), bytes);
}

}  // namespace
}  // namespace zq::formats
