/*
 * Checks that the statistics file can be read in two layouts that end up in one record type. The
 * length of the data decides which layout applies, so the tests pass buffers of particular sizes.
 * The earlier layout is shorter and uses 16-bit counters; what it does not contain must come out
 * as zeros. A last test fixes the exact 30 bytes of a recent-caller entry.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "formats/stats_file.h"

namespace zq::formats {
namespace {

void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Passing the size keeps the NUL bytes in the string, so comparisons cover the padding as well as
// the visible text.
std::string entry_text(const std::array<std::uint8_t, 30>& entry) {
    return std::string(reinterpret_cast<const char*>(entry.data()), entry.size());
}

TEST(StatsFile, CurrentLayoutRoundTripsEveryByte) {
    std::vector<std::uint8_t> bytes(StatsRecord::kSize);
    // The pattern wraps at 256 but gives neighbouring bytes different values, so each expected
    // number can be worked out from its offset: byte 24 is 24 * 7 + 3 = 171, or 0xab.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    StatsRecord record = decode_stats(bytes);
    EXPECT_EQ(record.total_calls, 0x18110a03u);   // bytes 3, 10, 17, 24
    EXPECT_EQ(record.calls_today, 0xb2abu);      // bytes 24 and 25, little-endian
    auto encoded = encode_stats(record);
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
}

TEST(StatsFile, EarlierLayoutFieldsAndLength) {
    // A 560-byte file as the setup program leaves it.
    std::vector<std::uint8_t> bytes(560, 0);
    put16(bytes, 0, 1000);
    put16(bytes, 2, 10);
    put16(bytes, 4, 20);
    put16(bytes, 6, 30);
    put16(bytes, 8, 1);      // new mail
    put16(bytes, 10, 0);     // new comments
    std::string caller = "1-OLD CALLER";
    // The entry starts at 12 + 510 = 522 and ends at byte 551, directly before the new answers
    // counter at 552.
    std::copy(caller.begin(), caller.end(), bytes.begin() + 12 + 17 * 30);   // the 18th entry
    put16(bytes, 552, 1);    // new answers
    put16(bytes, 554, 40);
    put16(bytes, 556, 50);
    put16(bytes, 558, 7);

    StatsRecord r = decode_stats(bytes);
    EXPECT_EQ(r.total_calls, 1000u);
    EXPECT_EQ(r.calls_300, 10u);
    EXPECT_EQ(r.calls_1200, 20u);
    EXPECT_EQ(r.calls_2400, 30u);
    EXPECT_EQ(r.calls_4800, 40u);
    EXPECT_EQ(r.calls_9600, 50u);
    EXPECT_EQ(r.calls_today, 7u);
    EXPECT_EQ(r.new_mail, 1);
    EXPECT_EQ(r.new_answers, 1);
    EXPECT_EQ(entry_text(r.recent_callers[17]).substr(0, caller.size()), caller);
    EXPECT_EQ(r.recent_callers[18], (std::array<std::uint8_t, 30>{}));
    EXPECT_EQ(r.acknowledgements, (std::array<std::uint8_t, 100>{}));

    // Calls today only when the file is longer than 558 bytes; short files read as zeros.
    bytes.resize(558);
    EXPECT_EQ(decode_stats(bytes).calls_today, 0);
    // Five bytes hold the complete 16-bit total, which is widened to 32 bits without sign
    // extension.
    EXPECT_EQ(decode_stats(std::vector<std::uint8_t>(5, 0xFF)).total_calls, 0xFFFFu);
    EXPECT_EQ(decode_stats({}), StatsRecord{});

    // This holds because r came from the earlier layout: its counters fit in 16 bits, and the
    // parts that layout lacks are zero.
    StatsRecord again = decode_stats(encode_earlier_stats(r));
    EXPECT_EQ(again, r);
    EXPECT_EQ(stats_layout_of(3184), StatsLayout::Current);
    EXPECT_EQ(stats_layout_of(3185), StatsLayout::Earlier);
}

TEST(StatsFile, RecentCallerEntries) {
    // The text is padded with blanks to 28 characters and followed by two NULs: 10 + 18 + 2 = 30.
    // A longer name is cut at the same 28.
    EXPECT_EQ(entry_text(recent_caller_entry(2, "JOHN DOE")),
              std::string("2-JOHN DOE") + std::string(18, ' ') + std::string(2, '\0'));
    EXPECT_EQ(entry_text(recent_caller_entry(1, "A VERY LONG NAME THAT DOES NOT FIT")),
              std::string("1-A VERY LONG NAME THAT DOES") + std::string(2, '\0'));
    // A port number of two digits still leaves the entry NUL-terminated.
    auto wide = recent_caller_entry(12, std::string(40, 'X'));
    EXPECT_EQ(wide.back(), 0);
}

}  // namespace
}  // namespace zq::formats
