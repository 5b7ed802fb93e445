/*
 * Scripts of keys are typed into a ScriptedConsole, and run_create_wizard turns them into values
 * in a SetupSlots. The tests then compare slots, bells and printed text. Keys are used up strictly
 * in order, so a question added, dropped or moved in the wizard shifts all later answers.
 */
#include "setup/create_wizard.h"

#include <gtest/gtest.h>

#include <map>

#include "node/config_defaults.h"
#include "scripted_console.h"
#include "text_matchers.h"

namespace zq::setup {
namespace {

using testing::ScriptedConsole;

TEST(CreateWizard, AnswersGoToTheirLines) {
    ScriptedConsole console;
    console.type("\r");                 // an empty user file name rings and asks again
    console.type("members.dat\r");
    console.type("0\r100\r7\r");        // system numbers outside 1..99 are asked again
    console.type("y");
    console.type("31");                 // only 1 or 2
    console.type("14400\r19200\r");     // not a standard rate, then one
    console.type("Jo Sysop\rThe Board\r");
    console.type("y");
    console.type(" ");                  // the paths note
    SetupSlots slots = new_configuration_slots();
    ASSERT_EQ(run_create_wizard(console, slots, "NEW.CFG"), Dialogue::Done);
    EXPECT_EQ(console.keys_left(), 0u);
    // One bell for each refused answer: the empty name, 0, 100, the key 3 and 14400.
    EXPECT_EQ(console.bells, 5);

    const auto defaults = core::default_configuration_lines();
    const std::map<std::uint16_t, std::string> answers{
        {53, "members.dat"}, {376, "7"},     {36, "1"},     {488, "0x03f8"},   {369, "0x0c"},
        {114, "0xef"},       {78, "4"},      {38, "19200"}, {200, "Jo Sysop"}, {65, "The Board"},
    };
    // Checks every line, so a wizard that touches an unrelated one fails as well. Lines count from
    // 1, the defaults vector from 0.
    for (std::uint16_t line = 1; line <= kLineCount; ++line) {
        const auto answer = answers.find(line);
        EXPECT_EQ(slots.at(line), answer != answers.end() ? answer->second : defaults[line - 1]) << line;
    }
    EXPECT_THAT(console.printed, ::testing::HasSubstr("ZQBSETUP - Create new configuration file: NEW.CFG\n\n"));
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Please enter one of these values.\n"));
    EXPECT_THAT(console.printed, ::testing::HasSubstr("   Interrupt Vector:     0x0c\n"));
}

TEST(CreateWizard, NonStandardPortKeepsComTwoAndANoStartsOver) {
    ScriptedConsole console;
    console.type("U.BBS\r2\rn ");       // not COM1 or COM2: a key to go on
    console.type("A\rB\rn");            // the summary is not right: all again
    console.type("V.BBS\r3\rn Sam\rSam's\ry ");
    SetupSlots slots = new_configuration_slots();
    ASSERT_EQ(run_create_wizard(console, slots, "X.CFG"), Dialogue::Done);
    // The values come from the second round; nothing of U.BBS, 2, A and B is left.
    EXPECT_EQ(slots.at(53), "V.BBS");
    EXPECT_EQ(slots.at(376), "3");
    // After "n" no port or rate is asked, so these keep COM2 and 2400.
    EXPECT_EQ(slots.at(36), "2");
    EXPECT_EQ(slots.at(488), "0x02f8");
    EXPECT_EQ(slots.at(38), "2400");
    EXPECT_EQ(slots.at(200), "Sam");
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Non-Standard (Requires you change setup screen A)"));
}

TEST(CreateWizard, StopsWhenTheKeysRunOut) {
    ScriptedConsole console;
    console.type("U.BBS\r");
    SetupSlots slots = new_configuration_slots();
    EXPECT_EQ(run_create_wizard(console, slots, "X.CFG"), Dialogue::KeysEnded);
    // The name was typed in full, yet an unfinished wizard leaves the slot empty.
    EXPECT_EQ(slots.at(53), "");
}

}  // namespace
}  // namespace zq::setup
