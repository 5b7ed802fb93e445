// Deleting one caller's messages in every section.
#include "messages/caller_purge.h"

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::messages {
namespace {

using testing::Msg;

// Runs the purge on section files in the test node's folder. Sections 1 and 3 exist and 2 does
// not; JOHN SMITH sent messages 1 and 8 and is the addressee of 2. What was written is also kept
// in memory, because the position of each header in the file is worked out from it.
class CallerPurgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The addressee of message 2 is in lower case with a trailing space, so a match has to
        // ignore both.
        write(1, {{1, "JOHN SMITH", "ALL", "hello", "a\r"},
                  {2, "ANN LEE", "john smith ", "re", "b\r"},
                  {3, "ANN LEE", "ALL", "mine", "c\r"}});
        write(3, {{7, "BOB RAY", "ALL", "x", "d\r"}, {8, "JOHN SMITH", "BOB RAY", "y", "e\r"}});
    }
    void write(int section, const std::vector<Msg>& messages) {
        sections_[section] = messages;
        zq::testing::write_bytes(path(section), testing::section_of(messages));
    }
    std::filesystem::path path(int section) { return node.folder.path() / section_file_name(section); }
    // The deleted byte of each message of a section, in order.
    std::vector<int> deleted(int section) {
        // Reads the file afresh, so only deletions that reached the disk are seen.
        auto bytes = zq::testing::read_bytes(path(section));
        std::vector<int> flags;
        for (std::size_t i = 0; i < sections_[section].size(); ++i)
            flags.push_back(bytes[testing::header_offset(sections_[section], i) + 55]);
        return flags;
    }

    zq::testing::TestNode node;
    std::map<int, std::vector<Msg>> sections_;
};

TEST_F(CallerPurgeTest, DeletesEveryMessageFromAndToTheName) {
    // With no question function, matching messages are deleted without asking. Three match: 1 and
    // 8 by sender, 2 by addressee.
    auto result = purge_caller_messages(*node, "John Smith", kPurgeFrom | kPurgeTo, nullptr, nullptr);
    EXPECT_EQ(result.deleted, 3);
    EXPECT_EQ(deleted(1), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(deleted(3), (std::vector<int>{0, 1}));
    // Sections that were not there are not made.
    EXPECT_FALSE(std::filesystem::exists(path(2)));
}

TEST_F(CallerPurgeTest, AsksForEachMessageOfOneSide) {
    std::vector<std::int32_t> asked;
    std::vector<PurgeDecision> answers{PurgeDecision::Keep, PurgeDecision::Delete};
    // The header's number is recorded first, so the size less one picks the answer: the first
    // question gets Keep, the second Delete. Message 2 is only addressed to the name and is not
    // asked about.
    auto question = [&](const formats::MessageHeader& header, int) {
        asked.push_back(header.number);
        return answers[asked.size() - 1];
    };
    auto result = purge_caller_messages(*node, "JOHN SMITH", kPurgeFrom, question, nullptr);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{1, 8}));
    EXPECT_EQ(result.deleted, 1);
    EXPECT_EQ(deleted(1), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(deleted(3), (std::vector<int>{0, 1}));

    asked.clear();
    // ANN LEE sent messages 2 and 3, but Quit at the first ends the purge, so there is one
    // question and nothing is deleted.
    answers = {PurgeDecision::Quit};
    EXPECT_EQ(purge_caller_messages(*node, "ANN LEE", kPurgeFrom, question, nullptr).deleted, 0);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(CallerPurgeTest, ASectionAnotherNodeHoldsIsToldAndSkipped) {
    // Others may still read the section but not write it, which is enough to make the purge pass
    // it over. The handle has to stay open during the call.
    auto held = platform::share_open(path(1), {platform::Access::ReadWrite, platform::Share::DenyWrite});
    ASSERT_TRUE(held);
    std::vector<int> told;
    auto result = purge_caller_messages(*node, "JOHN SMITH", kPurgeFrom | kPurgeTo, nullptr,
                                        [&](int section, int) { told.push_back(section); });
    EXPECT_EQ(told, std::vector<int>{1});
    // Only the held section counts as skipped; sections without a file are neither counted nor
    // told. The one deletion is message 8 in section 3.
    EXPECT_EQ(result.sections_skipped, 1);
    EXPECT_EQ(result.deleted, 1);
}

}  // namespace
}  // namespace zq::messages
