/*
 * Drives the main menu with scripted answers and checks the output, the caller log and the user
 * file. An answer given at the prompt is checked for permission, then handed to its command, and
 * the menu comes round again until the caller times out. Output is buffered, so it must be flushed
 * before it is read.
 */
#include <gtest/gtest.h>

#include "board.h"
#include "console/node_hooks.h"
#include "core/main_menu.h"
#include "io/caller_output.h"
#include "text_matchers.h"
#include "users/password.h"

namespace zq::core {
namespace {

// The prompt doubles as the list of permitted letters: "A,B,G,T,X," allows those five to an
// ordinary caller. The time allowance is a point in time, here an hour after the call began, not a
// length.
struct MenuBoard : testing::Board {
    MenuBoard() {
        console::install_node_hooks(*t);
        caller("ANN OTHER");
        EXPECT_TRUE(users::set_caller_password(t->user, "SECRET"));
        t->call.call_start = testing::TestNode::kStart;
        t->call.time_allowance = testing::TestNode::kStart + 3600;
        t->config.command_prompt = "A,B,G,T,X,";
        t->config.max_idle_seconds = 60;
    }
    // Runs the menu with these answers to its prompts (keys typed during the menu's display
    // would be taken as listing keys); the caller then times out.
    std::string run(std::initializer_list<std::string_view> answers) {
        // Both the novice and the expert prompt end in "> ", so one pattern answers either. All
        // the replies must be queued before main_menu starts, as it returns only when the caller
        // is gone.
        for (std::string_view answer : answers) line->reply_to("> ", answer);
        main_menu(*t);
        io::flush_output(*t);
        return line->output();
    }
};

TEST(MainMenu, CommandsAllowedByListLevelAndDoors) {
    struct Case {
        char command;
        int level;
        bool allowed;
    };
    // 'E' is not in the list and needs level 9. Digits are compared with the door count, so '3'
    // passes with three doors and '4' does not, while '?' passes at level 1 without being listed.
    MenuBoard b;
    b->config.door_count = 3;
    for (const Case& c : {Case{'B', 5, true}, Case{'E', 5, false}, Case{'E', 9, true}, Case{'E', 10, true},
                          Case{'3', 5, true}, Case{'4', 5, false}, Case{'?', 1, true}}) {
        b->call.caller_level = c.level;
        EXPECT_EQ(command_allowed(*b, c.command), c.allowed) << c.command << " at " << c.level;
    }
    // Being listed is enough by itself: '4' is now allowed at level 5 although it is above the
    // door count.
    b->config.command_prompt += "4";
    b->call.caller_level = 5;
    EXPECT_TRUE(command_allowed(*b, '4'));
    EXPECT_EQ(command_handler('Q') != nullptr, true);
    EXPECT_EQ(command_handler('*'), nullptr);
}

TEST(MainMenu, RefusedLetterAnsweredInvalidExceptForSysops) {
    MenuBoard b;
    std::string out = b.run({"E\r"});
    EXPECT_THAT(out, ::testing::HasSubstr("Invalid Request"));
    EXPECT_THAT(out, ::testing::HasSubstr("Command: A,B,G,T,X,"));

    MenuBoard sysop;
    sysop->call.caller_level = 9;
    out = sysop.run({"E\r"});
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Invalid Request")));
    EXPECT_THAT(out, ::testing::HasSubstr("Section Number ('?' to List, [Enter] to Abort)? "));
    EXPECT_THAT(sysop.caller_log(), ::testing::HasSubstr("E MN"));
}

TEST(MainMenu, ExpertSeesTheMenuOnlyAfterAQuestionMark) {
    MenuBoard b;
    b->user.record.expert = 1;
    std::string out = b.run({"?\r"});
    EXPECT_THAT(out, ::testing::HasSubstr("(? for Menu)> "));
    // The built-in menu stands in for the missing MAINMENU, once, after the "?".
    EXPECT_EQ(testing::count_of(out, "Main Menu"), 1u);
    EXPECT_GT(out.find("Main Menu"), out.find("(? for Menu)> "));

    MenuBoard novice;
    out = novice.run({"\r"});
    // A novice gets the menu before the first prompt, and the empty answer brings it up again,
    // hence at least two.
    EXPECT_GE(testing::count_of(out, "Main Menu"), 2u);
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("(? for Menu)")));
}

TEST(MainMenu, AnswersTypedAheadReachTheCommand) {
    MenuBoard b;
    b.write(b.path("BULL000"), "THE BULLETIN MENU\r\n");
    b.write(b.path("BULL001"), "THE FIRST BULLETIN\r\n");
    // The semicolon parts two answers: "b" picks the bulletins and "1" is kept for the question
    // that command asks, so BULL001 is shown without further typing.
    std::string out = b.run({"b;1\r"});
    EXPECT_THAT(out, ::testing::HasSubstr("THE FIRST BULLETIN"));
}

// The menu's own lines are no listing: however many commands the caller gives, the prompt never
// turns into the pager's question.
TEST(MainMenu, ThePagerCountStartsAfreshAtEveryPrompt) {
    MenuBoard b;
    b->user.record.expert = 1;
    std::vector<std::string_view> commands(15, "T\r");
    std::string out;
    // The replies are queued by hand because run takes an initializer list, which cannot be made
    // from a vector.
    for (std::string_view answer : commands) b.line->reply_to("> ", answer);
    main_menu(*b);
    io::flush_output(*b);
    out = b.line->output();
    EXPECT_EQ(testing::count_of(out, "Time is:  "), 15u);
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr(io::kContinuePrompt)));
}

TEST(MainMenu, TheRecordIsWrittenWhenTheCallerIsGone) {
    MenuBoard b;
    b.run({"x\r"});
    auto users = b.users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name.text(), "ANN OTHER");
    // The "x" switched expert on in memory during the call; finding 1 in the user file shows the
    // record was saved after that change.
    EXPECT_EQ(users[0].expert, 1);
}

}  // namespace
}  // namespace zq::core
