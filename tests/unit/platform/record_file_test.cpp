#include "platform/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_folder.h"

namespace zq::platform {
namespace {

// A four-character record, enough to see which bytes went where.
struct Word {
    static constexpr std::size_t kSize = 4;
    std::string text;
    static Word decode(std::span<const std::uint8_t, kSize> bytes) { return {std::string(bytes.begin(), bytes.end())}; }
    std::array<std::uint8_t, kSize> encode() const {
        std::array<std::uint8_t, kSize> bytes{};
        for (std::size_t i = 0; i < kSize && i < text.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
        return bytes;
    }
};

constexpr OpenMode kUpdate{Access::ReadWrite, Share::DenyAll, Create::No};

TEST(RecordFile, NumbersRecordsFromOneAndTreatsAPartialTailAsNoRecord) {
    testing::TempFolder folder;
    auto path = folder.write("WORDS", "ONE TWO SIX TH");   // three whole records and "TH" cut short
    auto words = RecordFile<Word>::open(path, kUpdate);
    ASSERT_TRUE(words.ok());
    EXPECT_EQ(*words->count(), 3);
    EXPECT_EQ((*words->read(2))->text, "TWO ");
    EXPECT_FALSE(words->read(0)->has_value());
    EXPECT_FALSE(words->read(4)->has_value());   // only "TH" is there

    std::array<std::uint8_t, 8> block{};
    EXPECT_EQ(*words->read_block(3, block), 1u);   // the tail is not handed out

    // An append goes over the tail; a write replaces a record in place.
    EXPECT_EQ(*words->append(Word{"FOUR"}), 4);
    EXPECT_EQ(words->write(1, Word{"UNO "}), 0);
    EXPECT_NE(words->write(0, Word{"NONE"}), 0);
    ASSERT_EQ(words->close(), 0);
    EXPECT_EQ(testing::read_text(path), "UNO TWO SIX FOUR");
}

TEST(RecordFile, OpensThroughTheWaitingRule) {
    testing::TempFolder folder;
    auto path = folder.write("WORDS", "ONE ");
    auto holder = share_open(path, kUpdate);
    ASSERT_TRUE(holder.ok());
    VirtualClock clock;
    auto held = RecordFile<Word>::open(path, kUpdate, {.clock = &clock, .deadline_ms = clock.monotonic_ms() + 300});
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error(), kDosAccessDenied);
    holder->close();
    EXPECT_TRUE(RecordFile<Word>::open(path, kUpdate, {.clock = &clock}).ok());
}

}  // namespace
}  // namespace zq::platform
