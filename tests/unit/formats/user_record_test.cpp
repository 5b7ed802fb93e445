/*
 * Checks the user record and the user log record against byte images built by hand. The sample
 * image feeds the decode test, which compares single fields and then requires the identical bytes
 * back, so bytes that have no field check of their own are covered too. Random images extend this
 * to values no program would normally write. The remaining tests cover conference membership bits,
 * names without a terminator and the log's rate texts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "formats/user_record.h"

namespace zq::formats {
namespace {

// Copies the text only, with no terminator and no bounds check. The arrays passed here start out
// as zeros, and those zeros end the texts.
void put(std::span<std::uint8_t> to, std::size_t offset, std::string_view text) {
    std::memcpy(to.data() + offset, text.data(), text.size());
}

void put32(std::span<std::uint8_t> to, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) to[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A record as an older program wrote it: every field set, junk after the texts' terminators and
// in the reserved bytes.
std::array<std::uint8_t, UserRecord::kSize> sample_record() {
    std::array<std::uint8_t, UserRecord::kSize> raw{};
    put(raw, 0, "JOHN DOE");
    // Lies behind the zero that ends "JOHN DOE", so it must not show in the name but must be
    // written back.
    raw[20] = 'x';
    put(raw, 29, "SECRET");
    raw[43] = 1;
    put32(raw, 44, 0x11223344);
    put32(raw, 48, 3600);
    put32(raw, 52, 120);
    put32(raw, 56, 0x55667788);
    put32(raw, 60, 0x99AABBCC);
    put32(raw, 64, 0xDEADBEEF);
    raw[68] = 0x34; raw[69] = 0x12;
    raw[70] = 3;
    raw[71] = 7;
    raw[72] = 1;
    raw[73] = 12; raw[74] = 31; raw[75] = 92;
    raw[76] = 43;
    raw[77] = 10;
    raw[78] = 0xEE;
    raw[79] = 0x02; raw[80] = 0x01;
    raw[81] = 0x04; raw[82] = 0x03;
    raw[83] = 7;
    // Three bytes of conference bits: 0x81 sets conferences 1 and 8, and 0xF8 sets conference 20
    // plus the four bits above it that stand for no conference.
    raw[84] = 0x81; raw[85] = 0x00; raw[86] = 0xF8;
    for (std::size_t i = 87; i < 97; ++i) raw[i] = static_cast<std::uint8_t>(0xA0 + i);
    raw[97] = 4; raw[98] = 5; raw[99] = 66;
    put(raw, 100, "12 MAIN STREET");
    put(raw, 130, "SPRINGFIELD");
    put(raw, 150, "IL");
    put(raw, 153, "62701");
    put(raw, 164, "USA");
    // The 14 characters and the zero after them use up bytes 184 to 198, right up to the work
    // phone at 199.
    put(raw, 184, "(217) 555-1234");
    put(raw, 199, "(217) 555-9876");
    raw[214] = 1;
    for (std::size_t i = 215; i < 256; ++i) raw[i] = static_cast<std::uint8_t>(i * 7);
    return raw;
}

TEST(UserRecord, DecodesEveryFieldAtItsOffsetAndWritesTheSameBytesBack) {
    auto raw = sample_record();
    UserRecord r = UserRecord::decode(raw);
    EXPECT_EQ(r.name.text(), "JOHN DOE");
    EXPECT_EQ(r.password.text(), "SECRET");
    EXPECT_EQ(r.expert, 1);
    EXPECT_EQ(r.last_call, 0x11223344u);
    EXPECT_EQ(r.seconds_today, 3600u);
    EXPECT_EQ(r.bonus_today, 120u);
    EXPECT_EQ(r.last_message_scan, 0x55667788u);
    EXPECT_EQ(r.last_file_scan, 0x99AABBCCu);
    EXPECT_EQ(r.kb_today, 0x1234);
    EXPECT_EQ(r.calls_today, 3);
    EXPECT_EQ(r.level, 7);
    EXPECT_EQ(r.keep, 1);
    EXPECT_EQ(r.expiry_month, 12);
    EXPECT_EQ(r.expiry_day, 31);
    EXPECT_EQ(r.expiry_year, 92);
    EXPECT_EQ(r.screen_length, 43);
    EXPECT_EQ(r.line_feeds, 10);
    EXPECT_EQ(r.uploads, 0x0102);
    EXPECT_EQ(r.downloads, 0x0304);
    EXPECT_EQ(r.prompt_bell, 7);
    EXPECT_EQ(r.birth_month, 4);
    EXPECT_EQ(r.birth_day, 5);
    EXPECT_EQ(r.birth_year, 66);
    EXPECT_EQ(r.street.text(), "12 MAIN STREET");
    EXPECT_EQ(r.city.text(), "SPRINGFIELD");
    EXPECT_EQ(r.state.text(), "IL");
    EXPECT_EQ(r.zip.text(), "62701");
    EXPECT_EQ(r.country.text(), "USA");
    EXPECT_EQ(r.home_phone.text(), "(217) 555-1234");
    EXPECT_EQ(r.work_phone.text(), "(217) 555-9876");
    EXPECT_EQ(r.is_sysop, 1);
    // Covers what the checks above pass over, such as byte 78, the conference bits and the filler
    // from byte 215 on.
    EXPECT_EQ(r.encode(), raw);
}

TEST(UserRecord, AnyBytesSurviveDecodeAndEncode) {
    // The fixed seed yields the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 50; ++round) {
        std::array<std::uint8_t, UserRecord::kSize> raw;
        for (auto& byte : raw) byte = static_cast<std::uint8_t>(random());
        EXPECT_EQ(UserRecord::decode(raw).encode(), raw);
    }
}

TEST(UserRecord, ConferenceKIsBitKMinusOneOfTheThreeBytes) {
    struct Case {
        int conference;
        std::size_t byte;
        std::uint8_t mask;
    };
    // The byte is (k - 1) / 8 and the bit (k - 1) % 8. Conference 20 gives 19 / 8 = 2 and 19 % 8 =
    // 3, hence mask 0x08 in the last byte; 8 and 9 sit on either side of a byte boundary.
    constexpr std::array kCases{Case{1, 0, 0x01}, Case{8, 0, 0x80}, Case{9, 1, 0x01}, Case{17, 2, 0x01},
                                Case{20, 2, 0x08}};
    for (const Case& c : kCases) {
        UserRecord r;
        r.set_member(c.conference, true);
        std::array<std::uint8_t, 3> expected{};
        expected[c.byte] = c.mask;
        EXPECT_EQ(r.conferences, expected) << c.conference;
        EXPECT_TRUE(r.member_of(c.conference));
        // Clearing must undo exactly the bit that was set, leaving the three bytes at zero.
        r.set_member(c.conference, false);
        EXPECT_EQ(r.conferences, (std::array<std::uint8_t, 3>{}));
    }
    UserRecord r;
    r.conferences = {0xFF, 0xFF, 0xFF};
    // With all 24 bits set, a false answer can only come from the range check: 0 and 21 lie just
    // outside the valid conferences 1 to 20.
    EXPECT_FALSE(r.member_of(0));
    EXPECT_FALSE(r.member_of(21));
    r.set_member(21, false);   // no conference 21: bits 20-23 are left alone
    EXPECT_EQ(r.conferences[2], 0xFF);
}

TEST(UserRecord, RecordNameStopsAtTheTerminatorOrTheFieldEnd) {
    auto raw = sample_record();
    EXPECT_EQ(record_name(raw), "JOHN DOE");
    std::memset(raw.data(), 'A', UserRecord::kNameSize);   // no terminator: the field ends it
    EXPECT_EQ(record_name(raw), std::string(UserRecord::kNameSize, 'A'));
    // A zero in the first byte is enough to make the record free, although the rest of the name
    // field and the other fields are still filled.
    raw[0] = 0;
    EXPECT_EQ(record_name(raw), "");
    EXPECT_TRUE(UserRecord::decode(raw).is_free());
}

TEST(UserLogRecord, FieldsSitAtTheirOffsetsZeroFilled) {
    UserLogRecord r;
    r.name.assign("JOHN DOE");
    r.began.assign("Wed Dec 23 13:51:59 2026");
    r.time_online.assign("01:02:03");
    r.rate.assign(user_log_rate_text(0));
    r.city.assign("A CITY OF TWENTY-ONE CHARS");   // cut to 19
    auto bytes = r.encode();

    // The expected image is zero wherever no text is put, so the comparison also proves that the
    // fields are padded with zeros.
    std::array<std::uint8_t, UserLogRecord::kSize> expected{};
    put(expected, 0, "JOHN DOE");
    put(expected, 30, "Wed Dec 23 13:51:59 2026");
    put(expected, 60, "01:02:03");
    put(expected, 90, " 300");
    put(expected, 100, "A CITY OF TWENTY-ON");
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(UserLogRecord::decode(bytes), r);
}

TEST(UserLogRecord, RateTextByIndex) {
    // The blank in " 300" keeps the text four characters wide. Indexes above 4 give the 9600 text,
    // and -1 gives the same as index 0.
    constexpr std::array<std::pair<int, std::string_view>, 8> kCases{
        {{0, " 300"}, {1, "1200"}, {2, "2400"}, {3, "4800"}, {4, "9600"}, {5, "9600"}, {6, "9600"}, {-1, " 300"}}};
    for (auto [index, text] : kCases) EXPECT_EQ(user_log_rate_text(index), text) << index;
}

}  // namespace
}  // namespace zq::formats
