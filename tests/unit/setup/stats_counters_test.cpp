/*
 * Checks how the six counters of a statistics file are read, edited and written, where the size of
 * the file decides whether a counter takes two or four bytes and where it lies. Tests put raw
 * bytes into a temporary folder, call the functions under test on that path, then compare the
 * bytes read back. Edits travel as text, with the strings first read passed beside the edited
 * ones, so that changed counters can be told from unchanged ones.
 */
#include "setup/stats_counters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "temp_folder.h"

namespace zq::setup {
namespace {

class StatsCountersTest : public ::testing::Test {
protected:
    void write(const std::vector<std::uint8_t>& bytes) { zq::testing::write_bytes(path_, bytes); }
    std::vector<std::uint8_t> read() const { return zq::testing::read_bytes(path_); }

    // Declared before path_, which is built from it, since members are initialised in the order of
    // declaration. No file exists until a test or a function under test makes one.
    zq::testing::TempFolder folder_;
    std::filesystem::path path_ = folder_ / "STATS.BBS";
};

// Every byte a distinct value, so a stray write shows.
std::vector<std::uint8_t> patterned(std::size_t size) {
    // The step 7 is odd, so the values run through all 256 before they repeat: 3, 10, 17 and so
    // on.
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<std::uint8_t>(at * 7 + 3);
    return bytes;
}

// Puts the value together low byte first, apart from the code under test. With the pattern's first
// bytes 3 and 10, a width of 2 gives 3 + 10 * 256 = 2563.
std::uint32_t get(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

TEST_F(StatsCountersTest, CountersAreReadAndWrittenInTheLayoutTheFileHas) {
    struct Case {
        std::size_t size;
        formats::StatsLayout layout;
        std::array<std::size_t, 6> offsets;
        std::size_t width;
    };
    const Case cases[] = {
        {3184, formats::StatsLayout::Current, {0, 4, 8, 12, 16, 20}, 4},
        {660, formats::StatsLayout::Earlier, {0, 2, 4, 6, 554, 556}, 2},
        {560, formats::StatsLayout::Earlier, {0, 2, 4, 6, 554, 556}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto original = patterned(c.size);
        write(original);
        const StatsCounters counters = read_stats_counters(path_);
        EXPECT_EQ(counters.layout, c.layout);
        std::array<std::string, kCounterCount> as_read;
        for (std::size_t n = 0; n < kCounterCount; ++n) {
            EXPECT_EQ(counters.values[n], get(original, c.offsets[n], c.width)) << n;
            as_read[n] = std::to_string(counters.values[n]);
        }
        auto edited = as_read;
        edited[0] = "70000";    // above 16 bits: kept whole only in the current layout
        // The number ends at the first character that is no digit, so this is stored as 12.
        edited[5] = "12 calls";
        ASSERT_EQ(write_stats_counters(path_, edited, as_read), 0);

        const auto after = read();
        ASSERT_EQ(after.size(), c.size);
        EXPECT_EQ(get(after, c.offsets[0], c.width), c.width == 4 ? 70000u : 65535u);
        EXPECT_EQ(get(after, c.offsets[5], c.width), 12u);
        // Everything else, the recent callers and flags above all, is as it was.
        for (std::size_t at = 0; at < c.size; ++at) {
            // A counter covers its offset up to, but not including, offset plus width: bytes 556
            // and 557 for entry 5 in the two-byte layout.
            const bool counter = (at >= c.offsets[0] && at < c.offsets[0] + c.width) ||
                                 (at >= c.offsets[5] && at < c.offsets[5] + c.width);
            if (!counter) {
                ASSERT_EQ(after[at], original[at]) << "byte " << at;
            }
        }
    }
}

TEST_F(StatsCountersTest, NewFileIs558ZerosAndGainsItsCallsTodayField) {
    ASSERT_EQ(create_stats_file_if_missing(path_), 0);
    EXPECT_EQ(read(), std::vector<std::uint8_t>(558, 0));
    write(patterned(3184));
    ASSERT_EQ(create_stats_file_if_missing(path_), 0);
    EXPECT_EQ(read().size(), 3184u);   // an existing file is left alone

    std::filesystem::remove(path_);
    ASSERT_EQ(create_stats_file_if_missing(path_), 0);
    const std::array<std::string, kCounterCount> zeros{"0", "0", "0", "0", "0", "0"};
    // A negative count is no count.
    const std::array<std::string, kCounterCount> edited{"0", "-5", "0", "0", "48", "0"};
    ASSERT_EQ(write_stats_counters(path_, edited, zeros), 0);
    // The first write lengthens the 558-byte file to 560. The count 48 fits in the low byte at
    // 554, so 555 stays zero.
    std::vector<std::uint8_t> expected(560, 0);
    expected[554] = 48;
    EXPECT_EQ(read(), expected);
}

TEST_F(StatsCountersTest, MissingFileReadsAsZerosAndIsMadeOnWriting) {
    EXPECT_EQ(read_stats_counters(path_).values, (std::array<std::uint32_t, 6>{}));
    const std::array<std::string, kCounterCount> zeros{"0", "0", "0", "0", "0", "0"};
    ASSERT_EQ(write_stats_counters(path_, zeros, zeros), 0);
    EXPECT_FALSE(std::filesystem::exists(path_)) << "nothing changed, the board makes its own file";
    std::array<std::string, kCounterCount> edited{"1", "2", "3", "4", "5", "6"};
    // Against the zeros all six entries count as changed, so this time the file is made, and
    // reading it back shows that each value went to its own field.
    ASSERT_EQ(write_stats_counters(path_, edited, zeros), 0);
    const StatsCounters counters = read_stats_counters(path_);
    EXPECT_EQ(counters.values, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(read().size(), 560u);
}

}  // namespace
}  // namespace zq::setup
