/*
 * Checks the phone book's header and entry records, first by sending patterned bytes through
 * decode and encode, then by setting fields and looking for them at fixed offsets. The second test
 * matters because a round trip alone would not notice two fields swapped in both directions.
 */
#include "formats/phone_book.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zq::formats {
namespace {

TEST(PhoneBook, RecordsRoundTripEveryByte) {
    std::array<std::uint8_t, PhoneBookHeader::kSize> header_bytes{};
    // Consecutive values make neighbouring bytes differ, so a byte moved or lost in the round trip
    // is noticed.
    std::iota(header_bytes.begin(), header_bytes.end(), std::uint8_t{1});
    EXPECT_EQ(PhoneBookHeader::decode(header_bytes).encode(), header_bytes);

    std::array<std::uint8_t, PhoneEntry::kSize> entry_bytes{};
    std::iota(entry_bytes.begin(), entry_bytes.end(), std::uint8_t{7});
    const PhoneEntry entry = PhoneEntry::decode(entry_bytes);
    EXPECT_EQ(entry.encode(), entry_bytes);
    EXPECT_FALSE(entry.empty());
    EXPECT_TRUE(PhoneEntry{}.empty());
    EXPECT_EQ(PhonePage::kSize, 4080u);
    // Page 1 begins at 4336, one page of 4080 bytes after offset 256.
    EXPECT_EQ(phone_page_offset(1), 256 + 4080);
}

TEST(PhoneBook, FieldsAtTheirOffsets) {
    PhoneBookHeader header;
    header.prefix.set("ATDT");
    header.suffix.set("W");
    header.redial_delay = 0x1234;
    header.init.set("ATZ");
    auto h = header.encode();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[0])), "ATDT");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[50])), "W");
    EXPECT_EQ(h[100], 0x34);
    EXPECT_EQ(h[101], 0x12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[102])), "ATZ");

    // A number that fills its 15 bytes has no terminator; it is read back without the rate after it.
    PhoneEntry entry;
    entry.name.set_filling("OTHER BOARD");
    entry.number.set_filling("127.0.0.1:54321");
    entry.rate.set("9600");
    entry.parity = 'E';
    entry.data_bits = 7;
    entry.stop_bits = 2;
    auto e = entry.encode();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[30]), 15), "127.0.0.1:54321");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[45])), "9600");
    EXPECT_EQ(e[51], 'E');
    EXPECT_EQ(e[52], 7);
    EXPECT_EQ(e[54], 2);
    const PhoneEntry back = PhoneEntry::decode(e);
    EXPECT_EQ(back.number.text(), "127.0.0.1:54321");
    EXPECT_EQ(back.rate.text(), "9600");
}

}  // namespace
}  // namespace zq::formats
