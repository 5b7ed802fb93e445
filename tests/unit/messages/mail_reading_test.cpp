/*
 * Runs the reading, mail check, scan, search and delete dialogues from scripted answers and checks
 * the transcript and the section files. Most tests write sections to a MailBoard, take a reader
 * for a caller of some name and level, call one dialogue function and then look for texts that
 * must or must not appear. Where a dialogue changes a message, the file is read back and single
 * header bytes are compared. The date and phrase-splitting tests call their functions directly,
 * and the last test appends to a section on a TestNode.
 */
#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "messages/mail_check.h"
#include "messages/mail_date.h"
#include "messages/node_mail.h"
#include "messages/read_command.h"
#include "messages/scan_listing.h"
#include "messages/subject_search.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::messages {
namespace {

using testing::count_of;
using testing::header_offset;
using testing::MailBoard;
using testing::Msg;

// Fills with blanks up to the width of a screen column; a text longer than the width is cut.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

TEST(MailDate, CalendarTextsAndAnswers) {
    // One second lies between the two texts, across a change of day; the next line takes a whole
    // day across the change of century.
    EXPECT_EQ(date_value("Fri Dec 31 00:00:00 1999") - date_value("Thu Dec 30 23:59:59 1999"), 1);
    EXPECT_EQ(date_value("Sat Jan 01 00:00:00 2000") - date_value("Fri Dec 31 00:00:00 1999"), 86400);
    // The start of 1970 is a valid date with value 0, the same value a text that cannot be read
    // gives, so 0 alone does not tell the two apart.
    EXPECT_EQ(date_value("Thu Jan 01 00:00:00 1970"), 0);
    // 2028 is a leap year, so the day after 29 February is 1 March.
    EXPECT_EQ(date_value("Tue Feb 29 12:00:00 2028") + 86400, date_value("Wed Mar 01 12:00:00 2028"));
    // Refused are years on either side of the accepted range, a text without seconds and year, an
    // empty one, a wrong separator and a letter among the digits.
    for (const char* bad : {"Fri Dec 31 00:00:00 1969", "Fri Dec 31 00:00:00 2101", "Fri Dec 31 00:00", "",
                            "Fri Dec-31 00:00:00 1999", "Fri Dec 31 00:00:00 19x9"}) {
        EXPECT_EQ(date_value(bad), 0) << bad;
    }

    struct Case {
        const char* answer;
        std::optional<std::string> text;
    };
    // Answers are month, day and two digits of the year. Years 80 to 99 fall in the 1900s and 00
    // to 79 in the 2000s, so 010180 is 1980 but 010179 is 2079. Month 00 or 13, day 00 or 32, a
    // wrong length, a letter or a sign give no date. The weekday is not worked out and stands as
    // xxx.
    const Case cases[] = {
        {"123199", "xxx Dec 31 00:00:00 1999"}, {"010188", "xxx Jan 01 00:00:00 1988"},
        {"010180", "xxx Jan 01 00:00:00 1980"}, {"010179", "xxx Jan 01 00:00:00 2079"},
        {"070426", "xxx Jul 04 00:00:00 2026"}, {"001299", std::nullopt},
        {"131299", std::nullopt},              {"120099", std::nullopt},
        {"123299", std::nullopt},              {"12319", std::nullopt},
        {"1231999", std::nullopt},             {"1a3199", std::nullopt},
        {"-12319", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(date_of_answer(c.answer), c.text) << c.answer;

    // 1767225600 is midnight on 1 January 2026; four days and ten hours more give Monday the 5th
    // at 10:00. The text is then read back to the same value.
    const std::int64_t monday = 1767225600 + 4 * 86400 + 10 * 3600;   // 2026-01-05 10:00, local
    EXPECT_EQ(message_date_text(monday), "Mon Jan 05 10:00:00 2026");
    EXPECT_EQ(date_value(message_date_text(monday)), monday);
}

// One public message, one private from Bob to Alice, one from Alice to Bob.
class ReadAll : public ::testing::Test {
protected:
    const std::vector<Msg> messages{
        {1, "ALICE A", "ALL", "Welcome to the board", "Hello all.\r"},
        {2, "BOB B", "ALICE A", "Lunch on Friday", "See you at noon.\r", true},
        {3, "ALICE A", "BOB B", "Re: lunch", "Noon is fine.\r"},
    };
    void SetUp() override { board.write(1, messages); }

    // Puts the answers that open section 1 in front of the test's own. The three push_front calls
    // leave 1, Y, A, and the insert at position 3 adds the starting message number, so the script
    // begins 1, Y, A, 1.
    void read(std::int32_t record, const std::string& name, int level, std::deque<std::string> answers,
              bool local = false) {
        answers.push_front("A");
        answers.push_front("Y");
        answers.push_front("1");
        answers.insert(answers.begin() + 3, "1");
        MailReader& reader = board.reader(record, name, level, std::move(answers));
        reader.local = local;
        read_messages(reader);
    }

    MailBoard board;
};

TEST_F(ReadAll, TheAddresseeSeesEveryHeaderLineAndMarksHisMessageReceived) {
    // An empty answer takes the default: No at the delete question and Next at the menu. Three
    // messages with two prompts each use up the six.
    read(1, "ALICE A", 5, {"", "", "", "", "", ""});
    const std::string& said = board.said();
    EXPECT_THAT(said, ::testing::HasSubstr("From: ALICE A To: ALL\r\n"
                                           "Message 1,  Section 1: " + padded("General", 32) + "\r\n"
                                           "Subject:  " + padded("Welcome to the board", 60) + "\r\n"
                                           "Date/Time Posted:  Mon Jan 05 10:00:00 2026\r\n"))
        << said;
    EXPECT_THAT(said, ::testing::HasSubstr("Private From: BOB B To: ALICE A\r\nMessage 2,  Section 1: "));
    EXPECT_THAT(said, ::testing::HasSubstr("See you at noon."));
    // Only message 2 is addressed to her by name. Message 1 goes to ALL and message 3 is her own,
    // so neither gets the received mark.
    EXPECT_EQ(count_of(said, "Updating Message Info"), 1u);
    EXPECT_EQ(count_of(said, "Delete message (y/N)? "), 3u);   // all three are hers
    EXPECT_THAT(said, ::testing::HasSubstr("<[N]ext> [P]revious [#] [A]gain [R]eply [F]orward [Q]uit? "));
    // Touch belongs to the sysop's menu and must not be offered to a caller of level 5.
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("[T]ouch")));
    EXPECT_FALSE(board.base.is_open());
}

TEST_F(ReadAll, TheReceivedMarkChangesOneByte) {
    const auto before = zq::testing::read_bytes(board.file(1));
    read(2, "BOB B", 5, {"", "", "", "", "", ""});
    auto after = zq::testing::read_bytes(board.file(1));
    ASSERT_EQ(after.size(), before.size());
    // The texts before it are 11 and 17 bytes, so the third header starts at 8 + 267 + 273 = 548
    // and its received mark lies at 593.
    const std::size_t mark = header_offset(messages, 2) + 45;
    EXPECT_EQ(after[mark], 1);
    // With the mark put back, the whole file must equal the old one, which proves that no other
    // byte was touched.
    after[mark] = 0;
    EXPECT_EQ(after, before);
}

TEST_F(ReadAll, OthersNeverSeeThePrivateMessageNotEvenByItsNumber) {
    // Jump to the private 2, then to a 7 that does not exist, then walk on.
    read(3, "CARL C", 9, {"2", "7", "", ""});
    const std::string& said = board.said();
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Lunch on Friday")));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("See you at noon")));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 2,")));
    // Of the two jumps, exactly one may report that the message cannot be found.
    EXPECT_EQ(count_of(said, std::string(kUnableToFindText)), 1u) << said;
    EXPECT_THAT(said, ::testing::HasSubstr("Message 3,"));
    // Carl neither wrote nor received any of these messages, so he is not asked about deleting and
    // nothing is marked, even at level 9.
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Delete message")));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Updating")));
}

TEST_F(ReadAll, TheSysopAtTheConsoleSeesAllAndMayTouchAndMove) {
    read(4, "SARA SYSOP", 10, {"", "", "", "", "", ""}, true);
    const std::string& said = board.said();
    EXPECT_THAT(said, ::testing::HasSubstr("Lunch on Friday"));
    EXPECT_THAT(said, ::testing::HasSubstr("<[N]ext> [P]revious [#] [T]ouch [M]ove [A]gain [R]eply [F]orward [Q]uit? "));
    EXPECT_TRUE(board.services->sysop_read);
    // None of the three messages is addressed to the sysop, so reading them leaves their marks
    // alone.
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Updating")));
}

TEST(ReadPrevious, PreviousAndAgain) {
    MailBoard board;
    board.write(1, {{1, "BOB B", "ALL", "One", "x\r"},
                    {2, "BOB B", "DORA D", "Two", "y\r", true},
                    {3, "BOB B", "ALL", "Three", "z\r"},
                    {4, "BOB B", "ALL", "Four", "w\r"}});
    // Next (over the private 2) to 3, previous (back over 2 to 1), again, quit.
    MailReader& reader = board.reader(3, "CARL C", 5, {"1", "Y", "A", "1", "", "P", "A", "Q"});
    read_messages(reader);
    const std::string& said = board.said();
    EXPECT_THAT(said, ::testing::HasSubstr("Wait"));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Couldn't Find Previous Message")));
    // The comma belongs to the searched text: it ends the number, so that Message 1 would not also
    // match Message 10.
    EXPECT_EQ(count_of(said, "Message 1,"), 3u) << "shown, shown as previous, shown again";
    EXPECT_EQ(count_of(said, "Message 3,"), 1u);
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 2,")));
    // Quitting ends the dialogue at once, without stepping on to the next message.
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 4,")));
}

TEST(ReadSysopMail, MailToSysopIsHisOnTheScreenButKeepsItsNameInTheFile) {
    MailBoard board;
    // The message is addressed to the word SYSOP, while the board's configured name for the sysop
    // is SARA SYSOP.
    const std::vector<Msg> messages{{1, "ALICE A", "SYSOP", "Help", "Please.\r"}};
    board.write(1, messages);
    MailReader& reader = board.reader(4, "SARA SYSOP", 10, {"1", "Y", "A", "1", "", ""});
    read_messages(reader);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("From: ALICE A To: SARA SYSOP\r\n"));
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Updating Message Info"));
    const auto bytes = zq::testing::read_bytes(board.file(1));
    EXPECT_EQ(bytes[8 + 45], 1);
    // The To name starts at offset 164 of the header and ends at a zero byte, where this
    // conversion stops. It must still be the stored word, since only the display swaps the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8 + 164])), "SYSOP");
}

TEST(ReadStart, ANumberAboveTheHighestIsAskedAgain) {
    MailBoard board;
    // Numbers 1 and 5 with nothing between them keep the count of messages, 2, apart from the
    // highest number, 5.
    board.write(1, {{1, "A", "ALL", "One", "x\r"}, {5, "A", "ALL", "Five", "y\r"}});
    // The 9 is above 5 and is refused; the 5 that follows is taken as the start, so message 1 is
    // not shown.
    MailReader& reader = board.reader(1, "CARL C", 5, {"1", "Y", "A", "9", "5", "", ""});
    read_messages(reader);
    const std::string& said = board.said();
    EXPECT_EQ(count_of(said, "Number too Large."), 1u);
    EXPECT_THAT(said, ::testing::HasSubstr("Section has 2 Messages\r\nThe Lowest Message Number is 1, and The Highest is 5"));
    EXPECT_THAT(said, ::testing::HasSubstr("Message 5,"));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 1,")));
}

// Mail to Alice in section 1 behind a private message of others; more in section 2.
class MailCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Alice has one message not yet received and one already received, and before them a
        // private message she may not see.
        board.write(1, {{1, "X X", "Y Y", "Secret", "s\r", true},
                        {2, "BOB B", "ALICE A", "For you", "t\r"},
                        {3, "BOB B", "ALICE A", "Seen", "u\r", false, true}});
        // Against the last scan of 1 January 2026 the first message is old, while the second has
        // the default date of 5 January and is new but addressed to someone else.
        board.write(2, {{1, "BOB B", "ALL", "Echo", "e\r", false, false, "Mon Dec 01 10:00:00 2025"},
                        {2, "BOB B", "DORA D", "Not hers", "f\r"}});
    }
    MailBoard board;
};

TEST_F(MailCheck, ASkippedMessageDoesNotLoseTheRestOfTheSection) {
    // The first empty answer accepts the offered date, the last scan; the others move through the
    // messages shown.
    MailReader& reader = board.reader(1, "ALICE A", 5, {"", "", "", "", "", "", "", ""});
    mail_check(reader, true, MailScope::AllNew);
    const std::string& said = board.said();
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Secret")));
    EXPECT_THAT(said, ::testing::HasSubstr("Message 2,  Section 1")) << said;
    EXPECT_THAT(said, ::testing::HasSubstr("Message 3,  Section 1"));
    EXPECT_THAT(said, ::testing::HasSubstr("Message 2,  Section 2")) << "all new: not hers either";
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 1,  Section 2"))) << "older than the date";
    EXPECT_THAT(said, ::testing::HasSubstr("Searching Section 01: General  "));
    EXPECT_TRUE(board.state.mail_scanned);
    // The check goes through several sections and must leave none of them open.
    EXPECT_FALSE(board.base.is_open());
}

TEST_F(MailCheck, TheLogOnCheckLeavesOutWhatWasReceivedAndReadYourMailDoesNot) {
    // Called with false, the check asks for no date and goes by the last scan.
    MailReader& logon = board.reader(1, "ALICE A", 5, {"", "", "", "", "", ""});
    mail_check(logon, false, MailScope::ToCaller);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message 2,  Section 1"));
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr("Message 3,  Section 1")));
    // Here the message to ALL is too old and the other one is for Dora. The progress line writes
    // the number as 02, so it does not match this text.
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr("Section 2"))) << "nothing to her there";
    EXPECT_THAT(board.said(), ::testing::Not(::testing::HasSubstr("Enter Date")));

    // The state and the transcript start afresh, but the section file is the one the first check
    // went through. The received message 3 must now show up.
    MailReader& yours = board.reader(1, "ALICE A", 5, {"", "", "", "", "", "", ""});
    mail_check(yours, true, MailScope::ToCaller);
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message 2,  Section 1"));
    EXPECT_THAT(board.said(), ::testing::HasSubstr("Message 3,  Section 1"));
}

TEST_F(MailCheck, ATypedDateIsCheckedAndAskedAgain) {
    // Month 13, five digits, day 00 and letters are refused in turn, and 120125 is accepted, which
    // makes five prompts.
    MailReader& reader = board.reader(1, "ALICE A", 5, {"131299", "12319", "120099", "ab0199", "120125"});
    // These come after the typed dates and answer the prompts for the messages found.
    for (int i = 0; i < 8; ++i) board.dialogue->answer("");
    mail_check(reader, true, MailScope::ToCaller);
    const std::string& said = board.said();
    EXPECT_EQ(count_of(said, "(or Depress [Enter] to start search from 010126): "), 5u) << said;
    EXPECT_THAT(said, ::testing::HasSubstr("Searching for Messages Newer than Dec 01 00:00:00 2025"));
    // It was posted at 10:00 on 1 December, ten hours after the typed date begins. A check for the
    // caller's mail includes messages to ALL.
    EXPECT_THAT(said, ::testing::HasSubstr("Message 1,  Section 2")) << "to all, newer than Dec 1";
}

TEST_F(MailCheck, SectionsThatAreNotHisAreNeitherOpenedNorCreated) {
    // Both closed sections hold mail to this caller, so opening either of them would make the test
    // fail.
    board.write(4, {{1, "BOB B", "NEWBIE N", "Hi", "h\r"}});   // level 5 and up
    board.write(3, {{1, "BOB B", "NEWBIE N", "Hi", "h\r"}});   // hidden
    // Stays open through the whole check, so section 2 is in use; it must be passed over without a
    // word in the transcript.
    MessageBase other;
    ASSERT_EQ(other.open_section(board.file(2), 2), 0);   // another node reads section 2

    MailReader& reader = board.reader(9, "NEWBIE N", 1, {"", ""});
    mail_check(reader, false, MailScope::ToCaller);
    const std::string& said = board.said();
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Access Level too Low"))) << said;
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Section 03")));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Section 04")));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Section 02")));
    EXPECT_THAT(said, ::testing::HasSubstr("Searching Section 01"));
    EXPECT_THAT(said, ::testing::HasSubstr("No Messages Found"));
    EXPECT_FALSE(board.state.mail_scanned);
    // Looking at a section must not create its file. 5 and 10 are within the configured count but
    // named NONE, 60 belongs to a conference and 61 is not in use.
    for (int unused : {5, 10, 60, 61}) EXPECT_FALSE(std::filesystem::exists(board.file(unused))) << unused;
}

TEST(ZippyScan, LinesByteForByte) {
    MailBoard board;
    board.names = {{1, "ALICE A"}};
    // Messages 2 and 4 have no To name but record number 1, which the names map turns into ALICE
    // A. Message 3 has no sender and gets a substitute text.
    board.write(1, {{1, "ALICE A", "ALL", "One", "x\r"},
                    {2, "BOB B", "", "Two", "y\r", true, false, "Tue Feb 03 09:07:00 2026", 1},
                    {3, "", "BOB B", "Three", "z\r", false, false, "Tue Feb 03 09:08:00 2026"},
                    {4, "BOB B", "", "Four", "w\r", false, true, "Tue Feb 03 09:09:00 2026", 1}});
    MailReader& reader = board.reader(1, "ALICE A", 5, {"1", "1", ""});
    scan_messages(reader, ScanForm::Zippy);
    // The number fills 6 columns, the names 20 each and the marks 8. Message 2 is private and not
    // received, so it shows both marks; message 4 was received and shows none. The date drops the
    // weekday, the seconds and the century, so Tue Feb 03 09:07:00 2026 becomes Feb 03 09:07 26.
    const std::string lines = "1     Fm: " + padded("ALICE A", 20) + " To: " + padded("ALL", 20) + " " +
                              "        " + "Jan 05 10:00 26\r\n" +
                              "2     Fm: " + padded("BOB B", 20) + " To: " + padded("ALICE A", 20) + " " +
                              "Prv NEW " + "Feb 03 09:07 26\r\n" +
                              "3     Fm: " + padded("No Sender Found", 20) + " To: " + padded("BOB B", 20) + " " +
                              "        " + "Feb 03 09:08 26\r\n" +
                              "4     Fm: " + padded("BOB B", 20) + " To: " + padded("ALICE A", 20) + " " +
                              "        " + "Feb 03 09:09 26\r\n" + "End of Messages-\r\n";
    EXPECT_THAT(board.said(), ::testing::HasSubstr(lines)) << board.said();
    EXPECT_FALSE(board.base.is_open());
}

TEST(ZippyScan, PagesAfterAScreenRemotelyAnd18LinesLocallyAndHeaderBlocksEveryFifth) {
    struct Case {
        ScanForm form;
        bool local;
        int messages;
        int prompts;
    };
    // Each total goes past the second pause but stays short of a third: 50 lies between 48 and 72,
    // 40 between 36 and 54, and 9 between 8 and 12.
    const Case cases[] = {
        {ScanForm::Zippy, false, 50, 2},    // after 24 and 48
        {ScanForm::Zippy, true, 40, 2},     // after 18 and 36
        {ScanForm::Headers, false, 9, 2},   // after 4 and 8
    };
    for (const Case& c : cases) {
        MailBoard board;
        std::vector<Msg> messages;
        for (int i = 1; i <= c.messages; ++i) messages.push_back({i, "BOB B", "ALL", "Hello", "x\r"});
        board.write(1, messages);
        // The two Y answers are for the two page prompts.
        MailReader& reader = board.reader(1, "ALICE A", 5, {"1", "1", "Y", "Y", ""});
        reader.local = c.local;
        scan_messages(reader, c.form);
        EXPECT_EQ(board.services->page_prompts, c.prompts) << c.messages;
        EXPECT_THAT(board.said(), ::testing::HasSubstr("End of Messages-"));
    }
}

TEST(ZippyScan, NStopsTheListingAndCGoesOnWithoutPrompts) {
    for (const char* key : {"N", "C"}) {
        MailBoard board;
        std::vector<Msg> messages;
        // Sixty lines would normally pause after 24 and again after 48, so a single prompt shows
        // that the key took effect.
        for (int i = 1; i <= 60; ++i) messages.push_back({i, "BOB B", "ALL", "Hello", "x\r"});
        board.write(1, messages);
        MailReader& reader = board.reader(1, "ALICE A", 5, {"1", "1", key, ""});
        scan_messages(reader, ScanForm::Zippy);
        EXPECT_EQ(board.services->page_prompts, 1) << key;
        // Both keys give one prompt; what tells them apart is whether the last line is reached. It
        // appears after C and not after N.
        EXPECT_EQ(board.said().find("60    Fm:") != std::string::npos, std::string(key) == "C") << key;
    }
}

// Subjects in the headers, and a phrase only the text holds.
class SubjectSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // The word lunch opens one subject, follows a blank in another and stands only in the text
        // of message 4, so each kind of search finds a different set.
        board.write(1, {{1, "BOB B", "ALL", "Welcome to the board", "Hi\r"},
                        {2, "BOB B", "ALL", "Lunch on Friday", "At noon\r"},
                        {3, "BOB B", "ALL", "Free lunch", "Nothing\r"},
                        {4, "BOB B", "ALL", "Other", "First line\rwe meet for LUNCH today\r"},
                        {5, "BOB B", "ALL", "Weather", "Rain\r"}});
    }
    std::string search(const std::string& subjects, const std::string& kind) {
        // S picks the search instead of reading all; then come the phrases, H for headers or D for
        // details, and the starting number.
        MailReader& reader = board.reader(3, "CARL C", 5, {"1", "Y", "S", subjects, kind, "1"});
        // More empty answers than a search needs, so the number of hits does not have to be known
        // here.
        for (int i = 0; i < 12; ++i) board.dialogue->answer("");
        read_messages(reader);
        return board.said();
    }
    MailBoard board;
};

TEST_F(SubjectSearch, PhrasesSeparatedByBarsInHeadersOnly) {
    const std::string said = search("lunch|WELCOME", "H");
    EXPECT_THAT(said, ::testing::HasSubstr("Subject WELCOME Found in Subject Line"));
    // Case does not matter and the phrase is reported in upper case. Messages 2 and 3 match in
    // their subjects.
    EXPECT_EQ(count_of(said, "Subject LUNCH Found in Subject Line"), 2u) << said;
    for (const char* shown : {"Message 1,", "Message 2,", "Message 3,"}) EXPECT_THAT(said, ::testing::HasSubstr(shown));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 4,")));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 5,")));
    // The scan goes on to the last message even though that one does not match.
    EXPECT_THAT(said, ::testing::HasSubstr("Scanning Msg 5"));
}

TEST_F(SubjectSearch, ADetailedSearchLooksInTheText) {
    const std::string said = search("lunch", "D");
    // The matching line alone is quoted, not the line before it in the same message.
    EXPECT_THAT(said, ::testing::HasSubstr("Subject LUNCH Found in Line:\r\nwe meet for LUNCH today\r\n")) << said;
    EXPECT_THAT(said, ::testing::HasSubstr("Message 4,"));
}

TEST_F(SubjectSearch, ALeadingBlankCounts) {
    const std::string said = search(" lunch", "H");
    // The blank is part of the phrase, so Free lunch matches and Lunch on Friday, where nothing
    // stands before the word, does not. The report shows two blanks, one of them from the phrase.
    EXPECT_EQ(count_of(said, "Subject  LUNCH Found in Subject Line"), 1u) << said;
    EXPECT_THAT(said, ::testing::HasSubstr("Message 3,"));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Message 2,")));
}

TEST(SubjectSplit, AtMostTenPhrasesAndEmptyOnesKept) {
    SubjectTable table;
    split_subjects(table, "A||B C|");
    // Three bars make four phrases: the empty one between two bars and the one after the last bar
    // both count.
    ASSERT_EQ(table.count, 4u);
    EXPECT_EQ(table.phrase(0), "A");
    EXPECT_EQ(table.phrase(1), "");
    EXPECT_EQ(table.phrase(2), "B C");
    EXPECT_EQ(table.phrase(3), "");
    // A second split replaces the first result. Of twelve phrases the last two are dropped, and
    // the tenth holds just its own text, not the rest of the line.
    split_subjects(table, "1|2|3|4|5|6|7|8|9|10|11|12");
    EXPECT_EQ(table.count, 10u);
    EXPECT_EQ(table.phrase(9), "10");
}

}  // namespace
}  // namespace zq::messages

namespace zq::messages {
namespace {

// Alice deletes the message to her that she is reading, before it was marked received.
TEST(ReadDelete, DeletingLeavesNoMarkAndTheNextMessageComesNext) {
    // Runs the same answers under both settings: with false the caller's Y deletes the message,
    // with true it only asks the sysop to do so.
    for (const bool sysop_only : {false, true}) {
        MailBoard board;
        board.config.sysop_only_delete = sysop_only;
        const std::vector<Msg> messages{{1, "BOB B", "ALICE A", "Yours", "x\r"}, {2, "BOB B", "ALL", "Next", "y\r"}};
        board.write(1, messages);
        // The fifth answer, Y, is for the delete question on message 1.
        MailReader& reader = board.reader(1, "ALICE A", 5, {"1", "Y", "A", "1", "Y", "", "", "A", ""});
        read_messages(reader);
        const std::string& said = board.said();
        const auto bytes = zq::testing::read_bytes(board.file(1));
        if (!sysop_only) {
            EXPECT_THAT(said, ::testing::HasSubstr("Message Deleted"));
            EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("Updating Message Info")));
            // Offset 55 holds the deleted mark and 45 the received mark; the 8 is the start of the
            // first header.
            EXPECT_EQ(bytes[8 + 55], 1);
            EXPECT_EQ(bytes[8 + 45], 0);
        } else {
            // Only flagged: the message stays, and keeps the mark of having been received.
            EXPECT_THAT(said, ::testing::HasSubstr("Message Has Been Flagged for Deletion-SYSOP Will Delete Later"));
            EXPECT_THAT(said, ::testing::HasSubstr("Updating Message Info"));
            // Offset 54 holds the request for deletion, kept apart from the deleted mark at 55,
            // which stays 0.
            EXPECT_EQ(bytes[8 + 54], 1);
            EXPECT_EQ(bytes[8 + 55], 0);
            EXPECT_EQ(bytes[8 + 45], 1);
        }
        EXPECT_THAT(said, ::testing::HasSubstr("Message 2,")) << sysop_only << said;
    }
}

TEST(ReadDelete, AFlaggedMessageTellsItsOwner) {
    MailBoard board;
    board.config.sysop_only_delete = true;
    auto bytes = testing::section_of({{1, "BOB B", "ALICE A", "Yours", "x\r", false, true}});
    // Msg has no field for this flag, so it is set in the bytes before they are written.
    bytes[8 + 54] = 1;
    zq::testing::write_bytes(board.file(1), bytes);
    MailReader& reader = board.reader(1, "ALICE A", 5, {"1", "Y", "A", "1", "", ""});
    read_messages(reader);
    // The message was stored as received, which adds the RCVD note behind the addressee.
    EXPECT_THAT(board.said(), ::testing::HasSubstr("From: BOB B To: ALICE A  [RCVD]\r\n"));
    EXPECT_THAT(board.said(), ::testing::HasSubstr("MESSAGE FLAGGED FOR DELETION\r\n"));
}

TEST(NodeNewMail, AnAppendRaisesTheNodesIndicator) {
    zq::testing::TestNode node;
    MessageBase base;
    ASSERT_EQ(base.open_section(node.folder.path() / "SEC01", 1), 0);
    // The names go into the work header before append_message starts the message; the text
    // follows, and finish_append completes it.
    base.work().from_name.assign("ALICE A");
    base.work().to_name.assign("ALL");
    ASSERT_TRUE(base.append_message());
    const std::string text = "Hi\r";
    base.append_text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Starting a message and adding its text must not announce it yet; the flag goes up when
    // finish_append is given the indicator.
    EXPECT_FALSE(node->stats.new_mail);
    NodeNewMail indicator(*node);
    ASSERT_TRUE(base.finish_append(&indicator));
    EXPECT_TRUE(node->stats.new_mail);
}

}  // namespace
}  // namespace zq::messages
