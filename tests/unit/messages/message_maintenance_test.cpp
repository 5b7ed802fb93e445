// Forwarding, moving, killing and touching messages.
#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "messages/message_copy.h"
#include "messages/message_kill.h"
#include "messages/read_command.h"

namespace zq::messages {
namespace {

// The fixture's boards, callers and readers.
using namespace testing;

// A capital follows only the start of the text or a space, and other letters go to lower case. So
// the B after the apostrophe in O'BRIEN becomes b, and the R after the digit in 3RD becomes r.
// Runs of spaces come through as they are.
TEST(TitleCase, InitialCapitalsOnly) {
    EXPECT_EQ(title_case("BOB O'BRIEN"), "Bob O'brien");
    EXPECT_EQ(title_case("CARL C 3RD"), "Carl C 3rd");
    EXPECT_EQ(title_case("mary  ann"), "Mary  Ann");
    EXPECT_EQ(title_case(""), "");
}

TEST(ForwardPrefix, ZeroOneAndTwoCommentLines) {
    // The date here already ends in a carriage return, and the expected Date line still has just
    // one. The next test passes a date without it.
    const ForwardedFrom from{"BOB B", "ALL", "Mon Jan 05 10:00:00 2026\r", "General"};
    const std::string fixed =
        "  +Message Originally From: Bob B, To: All\r"
        "  +Date: Mon Jan 05 10:00:00 2026\r"
        "  +Area: General\r"
        "  +Forwarded by Carl C [ZQ-BBS]\r"
        " \r";
    // An empty entry marks the end of the prefix, so joining stops there and whatever lies behind
    // it is ignored.
    auto joined = [&](std::vector<std::string> comments) {
        std::string text;
        for (const std::string& line : forward_prefix(from, "CARL C", comments)) {
            if (line.empty()) break;
            text += line;
        }
        return text;
    };
    EXPECT_EQ(joined({}), fixed);
    EXPECT_EQ(joined({"First"}), fixed + "First\r");
    // The closing blank line comes only after a second comment; with one comment the forwarded
    // text would follow directly.
    EXPECT_EQ(joined({"First", "Second"}), fixed + "First\rSecond\r \r");
    EXPECT_EQ(joined({"", "Second"}), fixed) << "an empty first comment ends them";
}

TEST(ForwardPrefix, LongNamesAreNotCut) {
    // Both names are 35 characters long, so the line must be 70 characters longer than its fixed
    // words.
    const ForwardedFrom from{std::string(35, 'A'), std::string(35, 'B'), "Mon Jan 05 10:00:00 2026", "General"};
    const std::string line = forward_prefix(from, "CARL C", {})[0];
    EXPECT_EQ(line.size(), std::string("  +Message Originally From: , To: \r").size() + 70);
    // Title case keeps the first B a capital, which leaves 34 small b's before the carriage
    // return.
    EXPECT_TRUE(line.ends_with(std::string(34, 'b') + "\r"));
}

class Maintenance : public ::testing::Test {
protected:
    // Net 2 and node 3 are the address that touching compares with. The tear and origin lines show
    // up in the text of a message moved to section 2.
    Maintenance() {
        board.config.tear_line = "\r--- ZQ-BBS V3.0Dr\r";
        board.config.origin_line = " * Origin: Test (1:2/3)\r";
        board.config.own_net = 2;
        board.config.own_node = 3;
        board.names = {{2, "BOB B"}, {3, "CARL C"}};
        // Two messages, so that a prompt for message 2 proves the reader went on, and a new copy
        // in section 1 gets number 3.
        board.write(1, {{1, "BOB B", "CARL C", "Lunch?", "Shall we?\r"}, {2, "BOB B", "ALL", "Other", "x\r"}});
    }
    // Reads section 1 from message 1 as CARL C and answers the prompt of message 1 with answers.
    void read_first(std::deque<std::string> answers, int level = 5, bool local = false) {
        // The leading answers must come first, as the script is used up in order; the test's own
        // answers start at the message prompt.
        std::deque<std::string> script{"1", "Y", "A", "1", ""};
        script.insert(script.end(), answers.begin(), answers.end());
        MailReader& reader = board.reader(3, "CARL C", level, std::move(script));
        // Set before read_messages, which runs the whole session in one call.
        reader.local = local;
        read_messages(reader);
    }

    MailBoard board;
};

TEST_F(Maintenance, ForwardWritesThePrefixAndTheTextHeldAndTheReaderGoesOn) {
    // The addressee is typed in small letters, yet the stored header has BOB B.
    read_first({"F", "Y", "1", "bob b", "Fwd", "N", "Look at this", "", "Q"});
    auto copy = stored(board, 1, 3);
    ASSERT_TRUE(copy) << board.said();
    EXPECT_EQ(copy->header.to_name.text(), "BOB B");
    EXPECT_EQ(copy->header.subject.text(), "Fwd");
    // With one comment there is no second blank line: the comment is followed at once by the text
    // of the original.
    EXPECT_EQ(copy->text,
              "  +Message Originally From: Bob B, To: Carl C\r"
              "  +Date: Mon Jan 05 10:00:00 2026\r"
              "  +Area: General\r"
              "  +Forwarded by Carl C [ZQ-BBS]\r"
              " \r"
              "Look at this\r"
              "Shall we?\r");
    EXPECT_EQ(copy->header.text_length, copy->text.size());
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message 2,")) << "the reader goes on to the next message";
}

TEST_F(Maintenance, ForwardGivenUpWritesNothing) {
    // The empty answer after F and Y gives the forward up. No message 3 appears, and the session
    // still moves on to message 2.
    read_first({"F", "Y", "", "Q"});
    EXPECT_FALSE(stored(board, 1, 3));
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message 2,"));
}

TEST_F(Maintenance, AForwardOfATextLongerThanTheBufferWritesWhatWasRead) {
    const std::string long_text = std::string(9000, 'z') + "\r";
    // This replaces both messages of the fixture with a single one, so the forwarded copy is
    // number 2 and not 3.
    board.write(1, {{1, "BOB B", "CARL C", "Lunch?", long_text}});
    read_first({"F", "Y", "1", "", "Fwd", "", "Q"});
    auto copy = stored(board, 1, 2);
    ASSERT_TRUE(copy) << board.said();
    // The original ends in a carriage return, but the copy ends in a z: the text was cut after
    // kMinimumTextBuffer characters, and the prefix was put in front without taking room from
    // them.
    EXPECT_TRUE(copy->text.ends_with(" \r" + std::string(kMinimumTextBuffer, 'z')));
    EXPECT_EQ(copy->header.text_length, copy->text.size());
}

TEST_F(Maintenance, TheSysopMovesAMessageIntoAnEmptySectionAndTheOriginalIsDeleted) {
    // Level 10 and a local session stand for the sysop here. Section 2 has no messages yet, so the
    // moved one becomes number 1.
    read_first({"M", "Y", "2", "Q"}, 10, true);
    auto moved = stored(board, 2, 1);
    ASSERT_TRUE(moved) << board.said();
    EXPECT_EQ(moved->header.from_name.text(), "BOB B");
    EXPECT_EQ(moved->header.subject.text(), "Lunch?");
    // The tear line starts with its own carriage return, hence the two in a row after the
    // message's text.
    EXPECT_EQ(moved->text, "Shall we?\r\r--- ZQ-BBS V3.0Dr\r * Origin: Test (1:2/3)\r") << "echo section 2";
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Deleting Original..."));
    // The section is opened afresh from its file, so the check sees what was written and not what
    // the reader still holds.
    MessageBase first;
    first.open_section(board.file(1), 1);
    EXPECT_FALSE(first.find_message(1, ReadText::No)) << "deleted in its old section";
}

TEST_F(Maintenance, AMoveWithoutATargetLeavesTheOriginal) {
    // The empty target ends the move before its delete step, so message 1 must still be found.
    read_first({"M", "Y", "", "Q"}, 10, true);
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr("Deleting Original...")));
    EXPECT_TRUE(stored(board, 1, 1));
}

TEST_F(Maintenance, TouchClearsTheAttributesOnlyOfNetworkMessagesWrittenHere) {
    struct Case {
        int section;
        std::uint16_t net, node;
        const char* said;   // nullptr: nothing but "Touching Message..."
        std::uint16_t attributes;
    };
    // Net and node must both match 2/3 for the attributes to be cleared: 2/9 and 9/3 each fail on
    // one half. Section 1 fails although its address matches, because of the kind of section.
    const Case cases[] = {
        {2, 2, 3, nullptr, 0},
        {2, 2, 9, "Message Didn't Come From Here - Won't Be Sent Out.", 0x0101},
        {2, 9, 3, "Message Didn't Come From Here - Won't Be Sent Out.", 0x0101},
        {1, 2, 3, "Not an Echo or Net Message", 0x0101},
    };
    for (const Case& c : cases) {
        auto bytes = testing::section_of({{1, "BOB B", "CARL C", "Hi", "x\r"}});
        // The first header starts at byte 8, behind the two counters, so its attributes at offset
        // 214 are at byte 222 of the file, with net and node in the two words after them.
        put16(bytes, 8 + 214, 0x0101);
        put16(bytes, 8 + 216, c.net);
        put16(bytes, 8 + 218, c.node);
        // The file is rewritten for each case, so nothing touched in an earlier one carries over.
        zq::testing::write_bytes(board.file(c.section), bytes);
        std::deque<std::string> script{std::to_string(c.section), "Y", "A", "1", "", "T", "Q"};
        MailReader& reader = board.reader(3, "CARL C", 10, std::move(script));
        reader.local = true;
        read_messages(reader);
        const std::string& said = board.said();
        EXPECT_THAT(said, ::testing::HasSubstr("Touching Message..."));
        if (c.said != nullptr) {
            EXPECT_THAT(said, ::testing::HasSubstr(c.said)) << c.net << "/" << c.node;
        }
        auto touched = stored(board, c.section, 1);
        ASSERT_TRUE(touched);
        EXPECT_EQ(touched->header.attributes, c.attributes) << c.section << " " << c.net << "/" << c.node;
        // The date is set anew in all four cases, also where the message is refused for sending
        // and keeps its attributes.
        EXPECT_EQ(touched->header.posted.text(), "Fri Jan 09 12:00:00 2026");
    }
}

class Kill : public Maintenance {
protected:
    void kill(std::int32_t record, std::string name, std::deque<std::string> answers, int level = 5) {
        MailReader& reader = board.reader(record, std::move(name), level, std::move(answers));
        kill_message(reader);
        // An open section keeps its hold on the file, so it is released before the test looks at
        // the section or rewrites it.
        board.base.close_section();
    }
};

TEST_F(Kill, OwnMessagesAreDeletedOrFlaggedAsTheBoardWants) {
    // Message 1 is from BOB B to CARL C, so the caller owns it as its addressee.
    kill(3, "CARL C", {"1", "1", "Y"});
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Are You Sure (y/N)? Y"));
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message Deleted"));
    EXPECT_FALSE(stored(board, 1, 1));

    board.config.sysop_only_delete = true;
    // The first kill removed message 1, so the section is written again before the second setting
    // is tried.
    board.write(1, {{1, "BOB B", "CARL C", "Lunch?", "Shall we?\r"}});
    kill(3, "CARL C", {"1", "1", "Y"});
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message Has Been Flagged for Deletion-SYSOP Will Delete Later"));
    // A flagged message is still found like any other; the flag in its header is the sole change
    // checked here.
    auto flagged = stored(board, 1, 1);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->header.flagged_for_deletion, 1);

    // The same setting does not hold the sysop back: the flagged message is deleted at once.
    kill(4, "SARA SYSOP", {"1", "1", "Y"}, 10);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message Deleted"));
    EXPECT_FALSE(stored(board, 1, 1));
}

TEST_F(Kill, OthersMessagesMissingOnesAndLevelOne) {
    // DORA D neither wrote message 1 nor is its addressee. The script has no third answer, because
    // the confirmation must not be asked.
    kill(4, "DORA D", {"1", "1"});
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr("Are You Sure")));
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr("Message Not Found"))) << "nothing is said";
    EXPECT_TRUE(stored(board, 1, 1));

    kill(3, "CARL C", {"1", "7"});
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message Not Found"));

    // Level 1 is turned away before the section prompt, so the scripted section number is not
    // needed.
    kill(3, "CARL C", {"1"}, 1);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("You can not delete a message yet"));
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr("Section Number")));
}

}  // namespace
}  // namespace zq::messages
