// Writing messages: the header dialogue, the line editor and its commands, replies, the save
// path with its tear and origin lines, and the sysop's import.
#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "messages/header_dialogue.h"
#include "messages/line_editor.h"
#include "messages/message_entry.h"
#include "messages/message_writer.h"
#include "messages/read_command.h"

namespace zq::messages {
namespace {

// The fixture's boards, callers and readers.
using namespace testing;

constexpr std::string_view kTear = "\r--- ZQ-BBS V3.0Dr\r";
constexpr std::string_view kOrigin = " * Origin: Test Board (1:2/3)\r";

// Sections 1 local, 2 echo (to 7/8), 5 net; callers 2 BOB B and 3 CARL C.
class Entry : public ::testing::Test {
protected:
    // The section arrays count from 0, so index 1 configures section 2 and index 4 section 5.
    // Names are keyed by caller number, the value that ends up in to_caller.
    Entry() {
        board.config.tear_line = kTear;
        board.config.origin_line = kOrigin;
        board.config.own_net = 2;
        board.config.own_node = 3;
        board.config.section_echo_net[1] = 7;
        board.config.section_echo_node[1] = 8;
        board.config.section_name[4] = "Netmail";
        board.config.section_kind[4] = 'N';
        board.names = {{2, "BOB B"}, {3, "CARL C"}};
    }
    // Creates a session for caller 3 with scripted answers, used up one per prompt; an empty
    // string is a bare [Enter]. A script must match the dialogue exactly, since one question more
    // or fewer shifts the answers after it.
    MailReader& caller(std::deque<std::string> answers, int level = 5) {
        return board.reader(3, "CARL C", level, std::move(answers));
    }
    int enter(std::deque<std::string> answers, int level = 5) { return enter_message(caller(std::move(answers), level), 0); }

    MailBoard board;
};

TEST_F(Entry, ALocalMessageAsksEverythingInOrderAndIsStoredFieldByField) {
    // The answers are section, addressee, subject, private, header OK and no ANSI editor, then two
    // lines, the empty line that ends entry, and S to save.
    const int result = enter({"1", "bob b", "Lunch?", "Y", "Y", "", "Hello Bob,", "See you; at noon.", "", "S"});
    EXPECT_EQ(result, 0);
    const std::string& said = board.said();
    std::size_t at = 0;
    for (std::string_view text :
         {"Mail Sections:", "Section Number ('?' to List, [Enter] to Abort)? 1", "Section 1: General",
          "Who to (Depress [Enter] for All)? bob b", "Searching User List", "Subject: Lunch?",
          "Private Message (y/N)? Y", "Is this OK (Y/N/Abort)? Y", "The ANSI Editor Requires That You be Using ANSI.SYS",
          "Do You Want to Use the ANSI Editor (y/N)? ", "Enter message text: 99 lines of 80 characters max",
          "An empty line ends entry", " 1: ", " 2: ", " 3: ", "Edit Options:", "[S]ave message",
          "Edit Command: A,C,D,E,L,P,R,S or ? for Menu? S", "Writing Message"}) {
        // Searching from behind the previous match makes a prompt in the wrong place count as
        // missing.
        const std::size_t found = said.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << said;
        at = found + text.size();
    }
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("[I]mport"))) << "import is for the sysop at the console";

    auto message = stored(board, 1, 1);
    ASSERT_TRUE(message);
    const formats::MessageHeader& h = message->header;
    EXPECT_EQ(h.from_caller, 3);
    EXPECT_EQ(h.from_name.text(), "CARL C");
    EXPECT_EQ(h.to_caller, 2);
    EXPECT_EQ(h.to_name.text(), "BOB B");
    EXPECT_EQ(h.subject.text(), "Lunch?");
    EXPECT_EQ(h.posted.text(), "Fri Jan 09 12:00:00 2026");
    EXPECT_EQ(h.private_flag, 1);
    EXPECT_EQ(h.attributes, formats::MessageHeader::kAttributePrivate);
    EXPECT_EQ(h.reply_to, 0);
    EXPECT_EQ(h.origin_net, 0);
    EXPECT_EQ(message->text, "Hello Bob,\rSee you; at noon.\r");
    EXPECT_EQ(h.text_length, message->text.size());
    EXPECT_EQ(board.services->indicator.raised, 1);
    EXPECT_EQ(board.services->logged, "SMLSYS ");
    EXPECT_FALSE(board.services->in_entry) << "entry mode is undone";
    EXPECT_EQ(board.services->entry_switches, 2);
}

TEST_F(Entry, RefusedHeadersWriteNothingAndLeaveEntryMode) {
    struct Case {
        const char* what;
        std::deque<std::string> answers;
        const char* said;
        int level = 5;
    };
    const Case cases[] = {
        {"no section", {""}, "Section Number"},
        {"unknown name in a local section", {"1", "nobody here"}, "NOBODY HERE is not a Registered User Here"},
        {"net node 0", {"5", "nobody here", "Hi", "N", "2", "0"}, "Destination Node? 0"},
        // The sysop may open the conference section, but its addressee must belong to it.
        {"not a member of the conference", {"60", "bob b"}, "That Person is not a Member of this Conference", 10},
    };
    for (const Case& c : cases) {
        // A refusal returns -1, where a finished entry returns 0. The section must be closed
        // again, since an open one stays locked against other openers.
        EXPECT_EQ(enter(c.answers, c.level), -1) << c.what;
        EXPECT_THAT(board.said(), ::testing::HasSubstr(c.said)) << c.what << "\n" << board.said();
        EXPECT_FALSE(board.base.is_open()) << c.what;
        EXPECT_FALSE(board.services->in_entry) << c.what;
        EXPECT_EQ(board.services->indicator.raised, 0) << c.what;
    }
}

TEST_F(Entry, AConferenceMemberMayBeWrittenTo) {
    // Bit 0 in caller 2's set is the membership section 60 asks for; with it the addressee refused
    // in the test above is accepted.
    board.conferences[2].set(0);
    enter({"60", "bob b", "Hi", "N", "Y", "", "text", "", "S"}, 10);
    ASSERT_TRUE(stored(board, 60, 1));
}

TEST_F(Entry, EchoMailGoesToTheSectionsAddressWithoutPrivacyAndEndsWithTearAndOrigin) {
    // The unknown name is announced but accepted, unlike in a local section, and stored with
    // to_caller 0. The single Y confirms the header, as no privacy question is asked.
    enter({"2", "someone far", "Hi", "Y", "", "Hello", "", "S"});
    EXPECT_THAT(board.said(), ::testing::HasSubstr("SOMEONE FAR is not a Registered User Here"));
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr(kPrivatePrompt)));
    auto message = stored(board, 2, 1);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->header.to_name.text(), "SOMEONE FAR");
    EXPECT_EQ(message->header.to_caller, 0);
    EXPECT_EQ(message->header.destination_net, 7);
    EXPECT_EQ(message->header.destination_node, 8);
    EXPECT_EQ(message->header.origin_net, 2);
    EXPECT_EQ(message->header.origin_node, 3);
    EXPECT_EQ(message->text, "Hello\r" + std::string(kTear) + std::string(kOrigin));
    EXPECT_EQ(message->header.text_length, message->text.size());
}

TEST_F(Entry, NetMailAsksTheAddressAndPrivacy) {
    // Here the first Y answers privacy, then come net and node, and the Y after 34 confirms the
    // header.
    enter({"5", "someone far", "Hi", "Y", "12", "34", "Y", "", "Hello", "", "S"});
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Destination Net?  12"));
    auto message = stored(board, 5, 1);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->header.destination_net, 12);
    EXPECT_EQ(message->header.destination_node, 34);
    EXPECT_EQ(message->header.private_flag, 1);
}

TEST_F(Entry, AbortNoAndLevelOneWriteNothing) {
    // A bare [Enter] addresses the message to all, and the dialogue then skips the privacy
    // question, so the fourth answer already confirms, aborts or restarts the header.
    enter({"1", "", "Hi", "A"});
    enter({"1", "", "Hi", "N", "1", "", "Again", "Y", "", "x", "", "A"});
    // said() covers the latest session alone, or the first enter would bring the count to 3. N
    // goes back to the section question, which is why 1 is answered again.
    EXPECT_EQ(count_of(board.said(), "Who to"), 2u) << "N asks the header again";
    // A level too low for writing is not reported as a refused header: the call returns 0, not -1.
    EXPECT_EQ(enter({"1"}, 1), 0);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("You cannot enter messages yet."));
    EXPECT_EQ(messages_in(board, 1), 0u);
}

TEST_F(Entry, EditCommandsChangeTheLinesAndAnEmptyLineNumberDoesNothing) {
    enter({"1", "", "Hi", "Y", "",
           "one two One", "second", "third", "",
           "D", "", "E", "", "R", "",                  // no line named: nothing happens
           "E", "1", "one", "1",                        // the first "one", whatever its case
           "D", "2", "Y",                               // "second" goes
           "R", "2", "3rd; retyped",
           "C", "fourth", "",
           "L", "1",
           "S"});
    auto message = stored(board, 1, 1);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "1 two One\r3rd; retyped\rfourth\r");
    const std::string& said = board.said();
    EXPECT_THAT(said, ::testing::HasSubstr("String Replaced"));
    EXPECT_THAT(said, ::testing::HasSubstr("Deleted"));
    EXPECT_THAT(said, ::testing::HasSubstr("Old line: third"));
    EXPECT_THAT(said, ::testing::HasSubstr(" 1: 1 two One\r\n 2: 3rd; retyped\r\n 3: fourth")) << said;
}

// nullopt means nothing was replaced, and an empty search counts as no match. The replacement goes
// in exactly as given, and later matches stay, as the second "the" does.
TEST(LineEditor, ReplaceFirstMatchesWithoutCaseAndOnlyOnce) {
    struct Case {
        const char* line;
        const char* search;
        const char* replacement;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"The cat and the dog", "the", "a", "a cat and the dog"},
        {"abc", "C", "xyz", "abxyz"},
        {"abc", "d", "x", std::nullopt},
        {"abc", "", "x", std::nullopt},
        {"ab", "abc", "x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(replace_first(c.line, c.search, c.replacement), c.result) << c.line;
}

TEST_F(Entry, AReplacementThatWouldPassEightyCharactersIsRefused) {
    // Replacing "b" would give 70 + 1 + 20 = 91 characters. The refusal leaves the line as it was
    // and returns to the menu, where S saves it.
    enter({"1", "", "Hi", "Y", "", std::string(70, 'a') + " b", "", "E", "1", "b", std::string(20, 'c'), "S"});
    EXPECT_THAT(board.said(), ::testing::HasSubstr("That won't fit on an 80 character line"));
    EXPECT_EQ(stored(board, 1, 1)->text, std::string(70, 'a') + " b\r");
}

TEST_F(Entry, AWrappedLineCarriesItsLastWordToTheNextLine) {
    // The fake wraps a line at 79 characters, as the node's line input does.
    const std::string long_line = std::string(70, 'x') + " carried1";
    // The line is 70 + 1 + 8 = 79 characters long. Its last word moves down while the space stays
    // behind, and the next answer is joined to the moved word.
    enter({"1", "", "Hi", "Y", "", long_line, " more", "", "S"});
    EXPECT_EQ(stored(board, 1, 1)->text, std::string(70, 'x') + " \rcarried1 more\r");
}

TEST_F(Entry, TheLargestLineCountEndsEntryWithoutAnEmptyLine) {
    board.config.max_message_lines = 2;
    enter({"1", "", "Hi", "Y", "", "a", "b", "S"});
    EXPECT_EQ(stored(board, 1, 1)->text, "a\rb\r");
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr(" 3: ")));
}

TEST_F(Entry, ALostCallerSavesNothing) {
    // The answers run out at the edit prompt, which stands for the lost caller: the typed line is
    // dropped, and entry mode must still be undone.
    enter({"1", "", "Hi", "Y", "", "a line", ""});
    EXPECT_EQ(messages_in(board, 1), 0u);
    EXPECT_FALSE(board.services->in_entry);
}

TEST(ReplyRules, SubjectAndPrivacy) {
    const std::string seventy(70, 's');
    // A subject given the prefix is cut to 4 + 66 = 70 characters, one that already has it to 4 +
    // 63 = 67. The check for the prefix minds case, so "re: x" gets a second one.
    EXPECT_EQ(reply_subject("Lunch?"), "RE: Lunch?");
    EXPECT_EQ(reply_subject("RE: x"), "RE: x");
    EXPECT_EQ(reply_subject("re: x"), "RE: re: x");
    EXPECT_EQ(reply_subject(seventy), "RE: " + std::string(66, 's'));
    EXPECT_EQ(reply_subject("RE: " + seventy), "RE: " + std::string(63, 's'));

    // ALL must be a word of its own at the start, in whatever case; otherwise mail to ALLEN SMITH
    // would count as mail to everyone.
    for (const char* name : {"ALL", "all", "ALL SYSOPS", "All Callers"}) EXPECT_TRUE(addressed_to_all(name)) << name;
    for (const char* name : {"ALLEN SMITH", "ALLISON", "AL", ""}) EXPECT_FALSE(addressed_to_all(name)) << name;
}

// Replies from the read prompt: R on message 1, the reply's text, save; then quit.
class Reply : public Entry {
protected:
    // Puts the steps that lead to message 1's prompt before the test's own answers, so those begin
    // with the command given there.
    void read(int section, std::deque<std::string> answers) {
        // The message is to the caller: "" declines to delete it.
        std::deque<std::string> script{std::to_string(section), "Y", "A", "1", ""};
        script.insert(script.end(), answers.begin(), answers.end());
        read_messages(caller(std::move(script)));
    }
};

TEST_F(Reply, TheReplyAnswersTheWriterAndIsNotedOnceInTheAnsweredMessage) {
    board.write(1, {{1, "BOB B", "CARL C", "Lunch?", "Shall we?\r"}, {2, "BOB B", "ALL", "Other", "x\r"}});
    // A reply takes section, addressee and subject from the answered message, so after R the
    // questions begin with privacy.
    read(1, {"R", "N", "", "Yes.", "", "S", "Q"});
    auto reply = stored(board, 1, 3);
    ASSERT_TRUE(reply) << board.said();
    EXPECT_EQ(reply->header.to_name.text(), "BOB B");
    EXPECT_EQ(reply->header.from_name.text(), "CARL C");
    EXPECT_EQ(reply->header.subject.text(), "RE: Lunch?");
    EXPECT_EQ(reply->header.reply_to, 1);
    EXPECT_EQ(reply->header.private_flag, 0);
    EXPECT_EQ(reply->text, "Yes.\r");
    EXPECT_EQ(stored(board, 1, 1)->header.reply, 3);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("*Reply to Message 1")) << "the reply's header is shown";

    // A second reply leaves the first one's note alone.
    read(1, {"R", "N", "", "Again.", "", "S", "Q"});
    ASSERT_TRUE(stored(board, 1, 4));
    EXPECT_EQ(stored(board, 1, 1)->header.reply, 3);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("*There is a Reply: 3"));
}

TEST_F(Reply, AnEchoReplyAsksNoPrivacyAndEndsWithTearAndOrigin) {
    board.write(2, {{1, "FAR AWAY", "CARL C", "Hi", "Hello\r"}});
    read(2, {"R", "", "Back.", "", "S", "Q"});
    auto reply = stored(board, 2, 2);
    ASSERT_TRUE(reply) << board.said();
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr(kPrivatePrompt)));
    EXPECT_EQ(reply->text, "Back.\r" + std::string(kTear) + std::string(kOrigin));
    EXPECT_EQ(reply->header.destination_net, 7);
}

TEST_F(Reply, AnAbortedReplyReturnsToTheSameMessagesPrompt) {
    board.write(1, {{1, "BOB B", "CARL C", "Lunch?", "Shall we?\r"}});
    // The empty first line ends entry at once and A aborts, so Q reaches the read prompt. The
    // count of 1 below shows that the message is not displayed again on return.
    read(1, {"R", "N", "", "", "A", "Q"});
    EXPECT_EQ(count_of(board.said(), "Message 1,"), 1u);
    EXPECT_EQ(messages_in(board, 1), 1u);
}

TEST_F(Reply, TheFullScreenEditorGetsTheAnsweredTextAndItsSaveLinksTheReply) {
    board.write(1, {{1, "BOB B", "CARL C", "Lunch?", "Shall we?\rAt noon.\r"}});
    // The hook prepares the fake services of a session, so it has to be set before read starts
    // one. The fake editor hands back these lines and this outcome.
    board.services_setup = [](testing::FakeServices& services) {
        services.screen_editor = {{{"> Shall we?", "Yes."}, EditOutcome::Save}};
    };
    // After privacy, the first Y picks the full-screen editor and the second asks for quoting; no
    // S follows because the editor's own outcome saves.
    read(1, {"R", "N", "Y", "Y", "Q"});
    EXPECT_TRUE(board.services->quoted);
    EXPECT_EQ(board.services->answered_text, "Shall we?\rAt noon.\r");
    EXPECT_TRUE(board.services->handed_over.empty());
    ASSERT_TRUE(stored(board, 1, 2));
    EXPECT_EQ(stored(board, 1, 2)->text, "> Shall we?\rYes.\r");
    EXPECT_EQ(stored(board, 1, 1)->header.reply, 2);

    board.services_setup = [](testing::FakeServices& services) {
        services.screen_editor = {{{"thrown away"}, EditOutcome::Abandon}};
    };
    read(1, {"R", "N", "Y", "N", "Q"});
    EXPECT_EQ(messages_in(board, 1), 2u);
    EXPECT_FALSE(board.services->quoted);
    EXPECT_TRUE(board.services->handed_over.empty()) << "an empty text to start from";
}

TEST_F(Entry, TheSysopImportsAFileWithLineFeedsAndCtrlZDropped) {
    MailReader& reader = caller({"1", "", "Hi", "Y", "", "", "I", "C:\\TEXT\\NOTE.TXT"}, 10);
    reader.local = true;
    board.services->files["C:\\TEXT\\NOTE.TXT"] = "line one\r\nline two\r\n\x1a";
    enter_message(reader, 0);
    EXPECT_EQ(board.base.highest_number(), 1) << "the number is counted once";
    auto message = stored(board, 1, 1);
    ASSERT_TRUE(message);
    // Import keeps the \r of each line, and it saves by itself: the script has no S.
    EXPECT_EQ(message->text, "line one\rline two\r");
    EXPECT_EQ(message->header.text_length, message->text.size());
    EXPECT_EQ(message->header.number, 1);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("[I]mport a Message"));
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Edit Command: A,C,D,E,I,L,P,R,S or ? for Menu? I"));
}

TEST_F(Entry, AnImportIsCutToTheBufferAndAfterItTheNextMessageGetsTheNextNumber) {
    const std::string big(20000, 'x');
    MailReader& reader = caller({"2", "", "Hi", "Y", "", "", "I", "/big.txt"}, 10);
    reader.local = true;
    board.services->files["/big.txt"] = big;
    enter_message(reader, 0);
    auto message = stored(board, 2, 1);
    ASSERT_TRUE(message);
    EXPECT_THAT(board.said(), ::testing::HasSubstr(kTruncatedText));
    // Whole 80-byte blocks while the text stays below the 8500-byte buffer.
    EXPECT_TRUE(message->text == std::string(8480, 'x') + std::string(kTear) + std::string(kOrigin));

    MailReader& other = caller({"2", "", "Next", "Y", "", "", "I", "/missing"}, 10);
    other.local = true;
    enter_message(other, 0);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Unable to Open File"));
    // The failed import used up no number, so this message becomes number 2.
    enter({"2", "", "Next", "Y", "", "x", "", "S"});
    EXPECT_TRUE(stored(board, 2, 2));
}

TEST_F(Entry, ImportIsRefusedToCallersOnLine) {
    // Level 10 is not enough without local mode. The refusal leads back to the edit menu, where A
    // aborts.
    enter({"1", "", "Hi", "Y", "", "", "I", "A"}, 10);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Messages May Only be Imported in Local Mode"));
    EXPECT_EQ(messages_in(board, 1), 0u);
}

TEST_F(Entry, ATextPastSixtyFiveThousandBytesIsCutAndKeepsItsTearAndOrigin) {
    board.config.max_message_lines = 900;
    MailReader& reader = caller({"2", "", "Big", "Y", "", ""});
    // save_lines is called directly, so the test itself opens the section, clears the work header
    // and sets the section number, which must be in place before saving.
    ASSERT_TRUE(board.base.open_section(board.file(2), 2) == 0);
    board.base.work() = formats::MessageHeader{};
    board.base.set_section_number(2);
    // 850 lines of 79 characters and a \r make 68000 bytes, more than the 16-bit length field can
    // hold.
    MessageLines lines(850, std::string(79, 'y'));
    ASSERT_TRUE(save_lines(reader, lines));
    auto message = stored(board, 2, 1);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text.size(), 65535u);
    EXPECT_EQ(message->header.text_length, 65535);
    // The room for these 49 bytes is taken from the text, of which 65535 - 49 = 65486 bytes
    // remain.
    EXPECT_TRUE(message->text.ends_with(std::string(kTear) + std::string(kOrigin)));
    EXPECT_THAT(board.said(), ::testing::HasSubstr(kTruncatedText));
}

}  // namespace
}  // namespace zq::messages
