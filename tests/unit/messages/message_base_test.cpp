/*
 * Drives a message section file through open, walk, find, append and rewrite, and checks both what
 * the reader reports and the bytes left on disk. Typically a test builds a file in memory, writes
 * it to a temporary folder and opens it with the fixture's base. The layout relied on is eight
 * bytes of counters (highest number, then message count), followed by messages made of a 256-byte
 * header and its text, linked by file offsets in both directions. To prove that a change reached
 * the disk, tests read the bytes back or reopen the section.
 */
#include "messages/message_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "section_bytes.h"

namespace zq::messages {
namespace {

using testing::Bytes;
using testing::get16;
using testing::get32;
using testing::RawMessage;
using testing::SectionBytes;

struct CountingIndicator : NewMailIndicator {
    int raised = 0;
    void raise() override { ++raised; }
};

// Numbers of the messages a full walk shows.
std::vector<std::int32_t> walk(MessageBase& base) {
    // Rewinds first, so the result does not depend on where the reader stood; afterwards the base
    // stands past the last message.
    std::vector<std::int32_t> numbers;
    base.rewind();
    while (base.next_message(ReadText::No)) numbers.push_back(base.current().number);
    return numbers;
}

// Stores one message with whatever the caller left in work(). Failures use EXPECT because gtest's
// ASSERT macros need a function returning void; the -1 then fails the caller's number check too.
std::int32_t append(MessageBase& base, const std::string& text, CountingIndicator* indicator = nullptr) {
    EXPECT_TRUE(base.append_message().ok());
    base.append_text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto number = base.finish_append(indicator);
    EXPECT_TRUE(number.ok());
    return number.ok() ? *number : -1;
}

// gtest builds a new fixture for each test, so tests share neither folder nor section. base_ is
// declared after dir_ and is therefore destroyed first, while the folder object still exists.
class MessageBaseTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir_ / "SEC01"; }
    zq::testing::TempFolder dir_;
    MessageBase base_;
};

TEST_F(MessageBaseTest, ReadsAFixtureFileFieldByField) {
    // SectionBytes takes the two counters. With these texts the headers start at 8, 8 + 256 + 6 =
    // 270 and 270 + 256 + 5 = 531.
    zq::testing::write_bytes(file(), SectionBytes(3, 3)
                                    .add({1, "Hello\r", false, "JOHN SMITH", "ALL", "First"})
                                    .add({2, "gone\r", true, "JOHN SMITH", "ALL", "Second"})
                                    .add({3, "Third text\r", false, "MARY JONES", "JOHN SMITH", "Third"})
                                    .bytes());
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    EXPECT_EQ(base_.highest_number(), 3);
    EXPECT_EQ(base_.message_count(), 3);
    // Zero means nothing is loaded yet; otherwise the position is the offset of the loaded header,
    // 8 for the first.
    EXPECT_EQ(base_.position(), 0);

    ASSERT_TRUE(base_.next_message(ReadText::Yes));
    const auto& first = base_.current();
    EXPECT_EQ(base_.position(), 8);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.posted.text(), "Mon Jan 05 10:00:00 2026");
    EXPECT_EQ(first.subject.text(), "First");
    EXPECT_EQ(first.from_name.text(), "JOHN SMITH");
    EXPECT_EQ(first.to_name.text(), "ALL");
    EXPECT_EQ(first.previous_offset, 0);
    EXPECT_EQ(first.next_offset, 8 + 256 + 6);
    EXPECT_EQ(first.text_length, 6);
    EXPECT_EQ(base_.text().text_view(), "Hello\r");

    // The deleted message is walked past.
    ASSERT_TRUE(base_.next_message(ReadText::Yes));
    EXPECT_EQ(base_.current().number, 3);
    EXPECT_EQ(base_.current().from_name.text(), "MARY JONES");
    EXPECT_EQ(base_.text().text_view(), "Third text\r");
    EXPECT_FALSE(base_.next_message(ReadText::Yes));
    EXPECT_EQ(base_.current(), formats::MessageHeader{});

    // Finding a deleted number loads the next live message and says it is not the one.
    EXPECT_FALSE(base_.find_message(2, ReadText::No));
    EXPECT_EQ(base_.current().number, 3);
    EXPECT_TRUE(base_.find_message(1, ReadText::Yes));
    EXPECT_EQ(base_.text().text_view(), "Hello\r");
    EXPECT_TRUE(base_.find_message(3, ReadText::No));
    // Loading without the text has to empty the buffer, or message 1's text would seem to belong
    // to message 3.
    EXPECT_EQ(base_.text().length(), 0u);
    // Beyond the last message the last one stays loaded.
    EXPECT_FALSE(base_.find_message(9, ReadText::No));
    EXPECT_EQ(base_.current().number, 3);

    // Backwards: the message before the first numbered 3 or more, deleted or not.
    EXPECT_TRUE(base_.previous_message(3));
    EXPECT_EQ(base_.current().number, 2);
    EXPECT_EQ(base_.text().text_view(), "gone\r");
    // Nothing precedes message 1, so the call fails but leaves that message loaded. With 100 no
    // number is high enough, and the last message counts as the one before.
    EXPECT_FALSE(base_.previous_message(1));
    EXPECT_EQ(base_.current().number, 1);
    EXPECT_TRUE(base_.previous_message(100));
    EXPECT_EQ(base_.current().number, 3);

    // A walk carries on from where a find left it.
    ASSERT_TRUE(base_.find_message(1, ReadText::No));
    ASSERT_TRUE(base_.next_message(ReadText::No));
    EXPECT_EQ(base_.current().number, 3);
}

TEST_F(MessageBaseTest, OneMessageIsSeenOnce) {
    zq::testing::write_bytes(file(), SectionBytes(1, 1).add({1, "only\r"}).bytes());
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    EXPECT_TRUE(base_.next_message(ReadText::No));
    EXPECT_FALSE(base_.next_message(ReadText::No));
}

TEST_F(MessageBaseTest, AnEmptyFileGetsItsCountersAndAppendsLinkUp) {
    zq::testing::write_bytes(file(), {});
    CountingIndicator indicator;
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    EXPECT_EQ(zq::testing::read_bytes(file()), Bytes(8, 0));
    EXPECT_EQ(base_.messages_in_chain(), 0u);
    EXPECT_FALSE(base_.next_message(ReadText::No));
    EXPECT_FALSE(base_.find_message(1, ReadText::No));

    // Sender and subject come from the work header; number, links and text length are filled in by
    // the append itself.
    base_.work().from_name.assign("JOHN SMITH");
    base_.work().subject.assign("Hi");
    EXPECT_EQ(append(base_, "abc\r", &indicator), 1);
    Bytes bytes = zq::testing::read_bytes(file());
    ASSERT_EQ(bytes.size(), 8u + 256 + 4);
    EXPECT_EQ(get32(bytes, 0), 1u);
    EXPECT_EQ(get32(bytes, 4), 1u);
    EXPECT_EQ(get32(bytes, 8 + 0), 1u);
    // A last message links to the end of the file, 8 + 256 + 4 = 268, which is where the next
    // header goes, so this link is already right when the second message arrives.
    EXPECT_EQ(get32(bytes, 8 + 204), 264u + 4);   // next offset: the file length
    EXPECT_EQ(get32(bytes, 8 + 208), 0u);         // previous offset
    EXPECT_EQ(get16(bytes, 8 + 212), 4u);
    EXPECT_EQ(std::string(bytes.begin() + 8 + 128, bytes.begin() + 8 + 138), "JOHN SMITH");
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "abc\r");

    EXPECT_EQ(append(base_, "second\r", &indicator), 2);
    bytes = zq::testing::read_bytes(file());
    EXPECT_EQ(get32(bytes, 0), 2u);
    EXPECT_EQ(get32(bytes, 4), 2u);
    EXPECT_EQ(get32(bytes, 8 + 204), 268u);            // the former last points at the new one
    EXPECT_EQ(get32(bytes, 268 + 208), 8u);
    EXPECT_EQ(get32(bytes, 268 + 204), bytes.size());
    EXPECT_EQ(indicator.raised, 2);
    EXPECT_EQ(base_.highest_number(), 2);
    EXPECT_EQ(base_.message_count(), 2);
    EXPECT_EQ(walk(base_), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(MessageBaseTest, AppendingLeavesTheReaderWhereItWas) {
    zq::testing::write_bytes(file(), SectionBytes(2, 2).add({1, "a"}).add({2, "b"}).bytes());
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    ASSERT_TRUE(base_.find_message(1, ReadText::No));
    append(base_, "c");
    // The append writes at the end of the file but must leave the reader on message 1, or the walk
    // below would miss message 2.
    EXPECT_EQ(base_.position(), 8);
    ASSERT_TRUE(base_.next_message(ReadText::No));
    EXPECT_EQ(base_.current().number, 2);
    ASSERT_TRUE(base_.next_message(ReadText::No));
    EXPECT_EQ(base_.current().number, 3);
}

TEST_F(MessageBaseTest, NewNumbersPassEverythingAlreadyUsed) {
    // The expected number is one more than the larger of the counter and the highest number in the
    // chain: 10 against 3 gives 11, 0 against 7 gives 8. In the last case the highest, 9, is not
    // in the last message, so checking the end of the chain alone would give 4.
    struct Case {
        const char* what;
        std::int32_t counter;
        std::vector<std::int32_t> chain;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"counter ahead of the chain (last messages repacked away)", 10, {1, 2, 3}, 11},
        {"counter behind the chain (crash before the counters)", 0, {5, 7}, 8},
        {"empty file with a used counter", 41, {}, 42},
        {"numbers out of order in a foreign file", 3, {9, 2}, 10},
    };
    for (const Case& c : cases) {
        SectionBytes bytes(c.counter, static_cast<std::int32_t>(c.chain.size()));
        for (std::int32_t n : c.chain) bytes.add({n, "x"});
        zq::testing::write_bytes(file(), bytes.bytes());
        ASSERT_EQ(base_.open_section(file(), 1), 0) << c.what;
        EXPECT_EQ(append(base_, "new"), c.expected) << c.what;
        EXPECT_EQ(append(base_, "new"), c.expected + 1) << c.what;
        base_.close_section();
    }
}

TEST_F(MessageBaseTest, DamagedFilesAreWalkedAsFarAsTheyAreSoundAndStayAppendable) {
    const Bytes two = SectionBytes(2, 2).add({1, "one"}).add({2, "two"}).bytes();
    Bytes torn_header = two;
    torn_header.resize(two.size() + 100, 0x33);            // a header cut short by a crash
    Bytes torn_text = SectionBytes(2, 2).add({1, "one"}).add({2, "two"}).add({3, std::string(300, 't')}).bytes();
    // Message 3's header is whole and promises 300 bytes of text, but 100 are left.
    torn_text.resize(torn_text.size() - 200);               // its text cut short
    Bytes torn_first = SectionBytes(1, 0).add({1, std::string(300, 'f')}).bytes();
    torn_first.resize(torn_first.size() - 1);
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::int32_t> visible;
        bool torn_append = false;   // the remains of an unfinished append, replaced by the next one
    };
    // The link cases set a message's next offset. To be followed, a link must lead forward past
    // its own message's header and stay inside the file: 8 from message 1 is itself, 8 from
    // message 2 would loop, 100 lies within the header at 8 to 263, and 99999 is past the end. The
    // message holding the bad link is still shown, and the walk stops after it.
    const Case cases[] = {
        {"torn header", torn_header, {1, 2}, true},
        {"torn text", torn_text, {1, 2}, true},
        {"torn first message", torn_first, {}, true},
        {"header cut inside the counters' message", Bytes(8 + 255, 0), {}, true},
        {"backward link", SectionBytes(3, 3).add({1, "one"}).add({2, "two", false, "", "", "", 8}).add({3, "x"}).bytes(),
         {1, 2}},
        {"self link", SectionBytes(2, 2).add({1, "one", false, "", "", "", 8}).add({2, "two"}).bytes(), {1}},
        {"link into its own header", SectionBytes(2, 2).add({1, "one", false, "", "", "", 100}).add({2, "t"}).bytes(),
         {1}},
        {"zero link", SectionBytes(2, 2).add({1, "one", false, "", "", "", 0}).add({2, "two"}).bytes(), {1}},
        {"link past the end", SectionBytes(1, 1).add({1, "one", false, "", "", "", 99999}).bytes(), {1}},
        {"counters cut short", Bytes{1, 0, 0}, {}},
        {"zero-length file", Bytes{}, {}},
    };
    for (const Case& c : cases) {
        zq::testing::write_bytes(file(), c.bytes);
        ASSERT_EQ(base_.open_section(file(), 1), 0) << c.what;
        EXPECT_EQ(walk(base_), c.visible) << c.what;
        if (!c.visible.empty()) {
            EXPECT_TRUE(base_.find_message(c.visible.back(), ReadText::Yes)) << c.what;
        }

        // The next message goes after everything in the file and is linked from the last sound one.
        const std::int64_t append_at = base_.chain().append_offset();
        const std::int32_t number = append(base_, "after\r");
        EXPECT_GT(number, c.visible.empty() ? 0 : c.visible.back()) << c.what;
        base_.close_section();
        if (c.torn_append) {
            // The exact size proves that the remains are cut off. In the torn text case the two
            // sound messages end at 526, so an append there gives 526 + 262 = 788 bytes, less than
            // the 882 the file had before.
            EXPECT_EQ(std::filesystem::file_size(file()), static_cast<std::uintmax_t>(append_at + 256 + 6)) << c.what;
        } else {
            // Bytes behind a bad link may still hold messages, so the file must grow by a full
            // message and lose nothing.
            EXPECT_GE(std::filesystem::file_size(file()), c.bytes.size() + 256 + 6) << c.what;
        }
        // Reopening shows that the link from the last sound message was repaired in the file, not
        // just in memory.
        ASSERT_EQ(base_.open_section(file(), 1), 0) << c.what;
        std::vector<std::int32_t> expected = c.visible;
        expected.push_back(number);
        EXPECT_EQ(walk(base_), expected) << c.what;
        ASSERT_TRUE(base_.find_message(number, ReadText::Yes)) << c.what;
        EXPECT_EQ(base_.text().text_view(), "after\r") << c.what;
        base_.close_section();
    }
}

TEST_F(MessageBaseTest, TextIsCutToTheBufferAndAlwaysTerminated) {
    const std::string long_text(kMinimumTextBuffer + 700, 'L');
    zq::testing::write_bytes(file(), SectionBytes(2, 2).add({1, long_text}).add({2, "short"}).bytes());
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    ASSERT_TRUE(base_.find_message(1, ReadText::Yes));
    EXPECT_EQ(base_.text().length(), kMinimumTextBuffer);
    // The buffer has room for a terminator beyond its kMinimumTextBuffer characters, so this index
    // is valid even for a cut text.
    EXPECT_EQ(base_.text().c_str()[kMinimumTextBuffer], '\0');
    EXPECT_EQ(std::string(base_.text().c_str()).size(), kMinimumTextBuffer);
    // The next, shorter text leaves nothing of the longer one behind.
    ASSERT_TRUE(base_.next_message(ReadText::Yes));
    EXPECT_EQ(std::string(base_.text().c_str()), "short");
}

TEST_F(MessageBaseTest, ATextTooLongForItsLengthFieldIsCut) {
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    ASSERT_TRUE(base_.append_message().ok());
    const std::vector<std::uint8_t> chunk(40000, 'x');
    EXPECT_EQ(base_.append_text(chunk), 40000u);
    // append_text returns how many bytes it took. The length field has 16 bits, so after 40000
    // bytes there is room for 25535, and the rest of the chunk is dropped.
    EXPECT_EQ(base_.append_text(chunk), 65535u - 40000u);
    ASSERT_TRUE(base_.finish_append(nullptr).ok());
    base_.close_section();
    const Bytes bytes = zq::testing::read_bytes(file());
    EXPECT_EQ(get16(bytes, 8 + 212), 65535u);
    EXPECT_EQ(bytes.size(), 8u + 256 + 65535);
}

TEST_F(MessageBaseTest, RewritingKeepsTheChainAndSetsTheFlags) {
    zq::testing::write_bytes(file(), SectionBytes(3, 3).add({1, "one"}).add({2, "two"}).add({3, "three"}).bytes());
    ASSERT_EQ(base_.open_section(file(), 1), 0);

    // A work header copied from another message only changes the fields that are not the chain's.
    ASSERT_TRUE(base_.find_message(3, ReadText::No));
    // The copy brings along message 3's number, links and text length of 5. rewrite_header(2) must
    // keep message 2's own, or the chain and its three-byte text would be damaged.
    base_.work() = base_.current();
    base_.work().received = 1;
    base_.work().subject.assign("Changed");
    EXPECT_EQ(base_.rewrite_header(2), Rewrite::Rewritten);
    EXPECT_EQ(base_.current().number, 2);

    ASSERT_TRUE(base_.find_message(1, ReadText::No));
    EXPECT_FALSE(base_.flag_for_deletion(2));              // not the current message
    EXPECT_TRUE(base_.flag_for_deletion(1));
    ASSERT_TRUE(base_.find_message(3, ReadText::No));
    EXPECT_TRUE(base_.mark_deleted(3));
    EXPECT_EQ(base_.rewrite_header(3), Rewrite::NotFound);  // deleted messages are not found
    base_.close_section();

    ASSERT_EQ(base_.open_section(file(), 1), 0);
    EXPECT_EQ(walk(base_), (std::vector<std::int32_t>{1, 2}));
    ASSERT_TRUE(base_.find_message(2, ReadText::Yes));
    EXPECT_TRUE(base_.current().is_received());
    EXPECT_EQ(base_.current().subject.text(), "Changed");
    EXPECT_EQ(base_.current().text_length, 3);
    EXPECT_EQ(base_.text().text_view(), "two");
    ASSERT_TRUE(base_.find_message(1, ReadText::No));
    // A deletion flag leaves the message in the walk; mark_deleted is what takes it out.
    EXPECT_TRUE(base_.current().is_flagged_for_deletion());
    EXPECT_FALSE(base_.current().is_deleted());
}

TEST_F(MessageBaseTest, NothingIsWrittenWithoutAnOpenSection) {
    EXPECT_EQ(base_.append_message().error(), MessageBaseError::NoSection);
    EXPECT_EQ(base_.finish_append(nullptr).error(), MessageBaseError::NoSection);
    EXPECT_EQ(base_.rewrite_header(1), Rewrite::NoSection);
    EXPECT_FALSE(base_.mark_deleted(1));
    EXPECT_FALSE(base_.next_message(ReadText::Yes));

    ASSERT_EQ(base_.open_section(file(), 1), 0);
    // With a section open the error changes: what is lacking now is the append_message that must
    // come before finish_append.
    EXPECT_EQ(base_.finish_append(nullptr).error(), MessageBaseError::NotStarted);
}

TEST_F(MessageBaseTest, AnOpenSectionIsLockedAgainstOtherOpeners) {
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    MessageBase other;
    // The lock holds even between two objects of one process, and closing the section releases it.
    EXPECT_EQ(other.open_section(file(), 1), platform::kDosAccessDenied);
    EXPECT_FALSE(other.is_open());
    base_.close_section();
    EXPECT_EQ(other.open_section(file(), 1), 0);
}

TEST_F(MessageBaseTest, NewSectionFilesAreNotOpenToEveryone) {
    // With this mask a file requested with mode 0666 would come out as 0664, readable by others;
    // 0660 shows that no access for others was requested. The old mask is put back because it
    // belongs to the whole process.
    const mode_t previous = ::umask(002);
    ASSERT_EQ(base_.open_section(file(), 1), 0);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
}

TEST_F(MessageBaseTest, AMissingDirectoryIsAnErrorNotALock) {
    const int error = base_.open_section(dir_ / "nowhere" / "SEC01", 1);
    EXPECT_NE(error, 0);
    // Access denied is the code for a section someone else has open, so a missing folder must give
    // a different one.
    EXPECT_NE(error, platform::kDosAccessDenied);
    EXPECT_FALSE(base_.is_open());
}

}  // namespace
}  // namespace zq::messages
