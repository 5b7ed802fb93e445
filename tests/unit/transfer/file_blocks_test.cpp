/*
 * Checks the writer that gathers blocks in memory before it hands them to a descriptor: a failed
 * write must be reported and stay reported, and the bytes must reach the file complete and in
 * order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "temp_folder.h"
#include "transfer/file_blocks.h"

namespace zq::transfer {
namespace {

TEST(FileWriter, FullDiskIsReportedAndStaysReported) {
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    FileWriter writer(fd);
    std::vector<std::uint8_t> block(1024, 0x55);
    EXPECT_TRUE(writer.append(block)) << "gathered, not yet written";
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.append(block));
    EXPECT_FALSE(writer.flush());
    ::close(fd);
}

TEST(FileWriter, GatheredBlocksArriveInOrder) {
    zq::testing::TempFolder folder;
    int fd = ::open((folder / "blocks").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    FileWriter writer(fd);
    std::vector<std::uint8_t> expected;
    // Small pieces, one larger than the buffer, and pieces that straddle its end.
    for (std::size_t size : {1000u, 70000u, 30000u, 40000u, 5u}) {
        // The fill byte is the size cut to eight bits, 1000 giving 0xE8 and 70000 giving 0x70, so
        // each piece differs and a swap would show.
        std::vector<std::uint8_t> piece(size, static_cast<std::uint8_t>(size));
        expected.insert(expected.end(), piece.begin(), piece.end());
        ASSERT_TRUE(writer.append(piece));
    }
    ASSERT_TRUE(writer.flush());
    // One byte more than expected is asked for, so that surplus data in the file would show in the
    // count.
    std::vector<std::uint8_t> got(expected.size() + 1);
    ASSERT_EQ(::pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(expected.size()));
    got.pop_back();
    EXPECT_EQ(got, expected);
    ::close(fd);
}

}  // namespace
}  // namespace zq::transfer
