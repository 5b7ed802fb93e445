/*
 * Runs the join, quit and list commands for conferences against a board set up on disk, and checks
 * both the text the caller sees and the membership bits in USERS.BBS. ConferenceBoard prepares the
 * node, its files and one caller; its run method queues the caller's replies, calls the command
 * and hands back what was sent. Each test then compares that text and reads the user file again,
 * because the record in memory alone would not prove that a change was saved. The list command is
 * tested without a node, from a configuration and a scripted dialogue.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "conferences/conferences.h"
#include "formats/user_record.h"
#include "io/caller_output.h"
#include "node/node.h"
#include "caller_line.h"
#include "scripted_dialogue.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::conferences {
namespace {

constexpr const char* kEnter = "Depress [Enter]";

// A board with three conferences (2 public, 3 private, 4 from level 8) and Jane Doe on line, on file.
struct ConferenceBoard {
    testing::TestNode t;
    // Must stay below t: members are initialised in order of declaration, and the line is attached
    // to a node that has to exist already.
    serial::ScriptedLine* line = testing::attach_scripted_line(t);

    // Conference k is held at index k - 1, so conference_private[2] is conference 3 and
    // conference_min_level[3] is conference 4. Section names are shifted in the same way:
    // conference 2 has mail section 12, whose name is section_name[11].
    ConferenceBoard() {
        t->config.conference_count = 4;
        t->config.conference_mail_section = {0, 12, 13, 14};
        t->config.conference_directory = {0, 22, 23, 24};
        t->config.conference_private[2] = true;
        t->config.conference_min_level[3] = 8;
        t->config.section_name[11] = "PILOTS";
        t->config.section_name[12] = "INNER CIRCLE";
        t->config.section_name[13] = "SQUAWK";
        testing::write_text(t.folder.path() / "CONF", "The conferences\r\n");
        testing::write_text(t.folder.path() / "CONF2", "Welcome, pilot!\r\n");
        testing::write_text(t.folder.path() / "CONF3", "Welcome to the circle\r\n");

        t->call.caller_name = "JANE DOE";
        t->call.caller_level = 5;
        t->user.password_length = 8;
        t->user.record.name.assign("JANE DOE");
        t->user.record.level = 5;
        // The record is stored in its encoded form, so the commands find the caller on file and
        // member_on_file can look at the raw bytes.
        auto bytes = t->user.record.encode();
        testing::write_text(users(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::filesystem::path users() const { return t.folder.path() / "USERS.BBS"; }
    // Conference k's bit in the caller's record on file.
    bool member_on_file(int k) const {
        // The bits fill three bytes from offset 84, lowest bit first, which is why a file under 87
        // bytes counts as no member. For k = 2 the byte is 84 + 1 / 8 = 84 and the shift is 1; k =
        // 9 would be bit 0 of byte 85. k must lie between 1 and 24.
        std::string record = testing::read_text(users());
        return record.size() >= 87 && (static_cast<unsigned char>(record[84 + (k - 1) / 8]) >> ((k - 1) % 8) & 1) != 0;
    }
    // The caller answers each prompt in turn once it has been sent.
    using Replies = std::vector<std::pair<std::string, std::string>>;
    // The replies have to be queued before the command starts, since it runs to its end inside
    // this call. Output is flushed before it is taken, so text still buffered in the node is part
    // of the result.
    std::string run(void (*command)(Node&), const Replies& replies) {
        for (const auto& [prompt, reply] : replies) line->reply_to(prompt, reply);
        command(*t);
        io::flush_output(*t);
        return line->take_output();
    }
};

TEST(Conferences, JoinAPublicConference) {
    ConferenceBoard b;
    std::string said = b.run(&join_conference, {{"Join? ", "2\r"}, {kEnter, "\r"}, {kEnter, "\r"}});
    EXPECT_NE(said.find("The conferences\r\n"), std::string::npos);
    EXPECT_NE(said.find("Which Conference Would You Like to Join? 2\r\nWelcome, pilot!\r\n"), std::string::npos);
    EXPECT_NE(said.find("\r\nConference Mail Section:   12\r\nConference File Directory: 22\r\n"
                        "Please Remember these Numbers-they are not shown elsewhere\r\n"),
              std::string::npos);
    EXPECT_TRUE(b.member_on_file(2));
    EXPECT_TRUE(b.t->user.record.member_of(2));

    // Joining again shows the welcome again and changes nothing.
    std::string before = testing::read_text(b.users());
    // The same replies serve a second join, as a member gets the same prompts. Only the three
    // membership bytes are compared afterwards, so this test does not notice changes elsewhere in
    // the record.
    std::string again = b.run(&join_conference, {{"Join? ", "2\r"}, {kEnter, "\r"}, {kEnter, "\r"}});
    EXPECT_NE(again.find("Welcome, pilot!"), std::string::npos) << again << "|" << b.t->call.connected();
    EXPECT_EQ(testing::read_text(b.users()).substr(84, 3), before.substr(84, 3));

    // Quitting clears the bit; quitting a conference one is not in says the same.
    EXPECT_NE(b.run(&quit_conference, {{"Quit? ", "2\r"}}).find("Conference You Wish to Quit? 2\r\nOK-Removed from Conference"),
              std::string::npos);
    EXPECT_FALSE(b.member_on_file(2));
    EXPECT_NE(b.run(&quit_conference, {{"Quit? ", "4\r"}}).find("OK-Removed from Conference"), std::string::npos);
    EXPECT_FALSE(b.member_on_file(4));
}

TEST(Conferences, APrivateConferenceIsRequestedInAComment) {
    ConferenceBoard b;
    // The empty reply to the second line ends the comment before its five lines are used up.
    std::string said = b.run(&join_conference, {{"Join? ", "3\r"}, {" 1: ", "please let me in\r"}, {" 2: ", "\r"}, {kEnter, "\r"}});
    EXPECT_NE(said.find("Conference is private and the Sysop must authorize access. Please enter\r\n"
                        "a comment indicating the conference you wish to join, along with any\r\n"
                        "other information requested as well.\r\n"),
              std::string::npos);
    EXPECT_NE(said.find("Enter comment to 5 lines-Enter empty line to quit"), std::string::npos);
    EXPECT_NE(said.find("Thank you. The Sysop will process your request as soon as possible.\r\n"
                        "Check the conference again in a day or two.\r\n"),
              std::string::npos);
    EXPECT_EQ(said.find("Welcome to the circle"), std::string::npos);
    EXPECT_FALSE(b.member_on_file(3));
    std::string comments = testing::read_text(b.t.folder.path() / "COMMENTS.BBS");
    // rfind with position 0 matches at the very start only, so the comment must be the first thing
    // in the file. The time after the label varies and is left out of the comparison.
    EXPECT_EQ(comments.rfind("Conference  -- Comment from JANE DOE, Time: ", 0), 0u);
    EXPECT_NE(comments.find("\n\rplease let me in\r\n"), std::string::npos);

    // The sysop joins it at once.
    ConferenceBoard sysop;
    // Conference 3 is still private here; level 10 alone makes the difference from Jane's level 5,
    // and the join goes through without a comment.
    sysop.t->call.caller_level = 10;
    EXPECT_NE(sysop.run(&join_conference, {{"Join? ", "3\r"}, {kEnter, "\r"}, {kEnter, "\r"}}).find("Welcome to the circle"), std::string::npos);
    EXPECT_TRUE(sysop.member_on_file(3));
}

TEST(Conferences, RefusalsAndEndings) {
    struct Case {
        const char* typed;
        const char* said;
    };
    // Conference 4 needs level 8 and the caller has 5. An empty answer and a question mark end the
    // command with nothing but the echo of what was typed.
    const Case cases[] = {
        {"4\r", "You're Access Level is not High Enough for that Conference\r\nDepress [Enter]"},
        {"\r", "Which Conference Would You Like to Join? \r\n"},
        {"?\r", "Which Conference Would You Like to Join? ?\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        ConferenceBoard b;
        std::string before = testing::read_text(b.users());
        EXPECT_NE(b.run(&join_conference, {{"Join? ", k.typed}, {kEnter, "\r"}}).find(k.said), std::string::npos);
        // The whole file is compared here, not just the membership bytes: a refused or abandoned
        // join must leave it untouched.
        EXPECT_EQ(testing::read_text(b.users()), before);
    }

    ConferenceBoard none;
    none.t->config.conference_count = 0;
    using Command = void (*)(Node&);
    for (Command command : {Command{&join_conference}, Command{&quit_conference}}) {
        // No replies are queued and the full output is compared, so a prompt before the refusal
        // would fail the test.
        std::string said = none.run(command, {});
        EXPECT_EQ(said, "Conferences are not supported on this BBS\r\n");
    }
}

TEST(Conferences, TheListNamesConferencesWithAMailSection) {
    ConferenceBoard b;
    testing::ScriptedDialogue caller;
    list_conferences(b.t->config, caller);
    // Conference 1 has mail section 0 and is passed over. The names are padded with blanks to one
    // width, and the transcript is compared whole, so the padding counts.
    EXPECT_EQ(caller.transcript(),
              "Conference Number 2 is: PILOTS                            \r\n"
              "Conference Number 3 is: INNER CIRCLE                      \r\n"
              "Conference Number 4 is: SQUAWK                            \r\n"
              "No More Conferences\r\n");
}

}  // namespace
}  // namespace zq::conferences
