// The sysop menu's keys and who may use them, and the device rule of the database build.
#include "sysop/sysop_menu.h"

#include <gtest/gtest.h>

#include "scripted_dialogue.h"
#include "sysop/database_build.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::sysop {
namespace {

class SysopMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        node->config.sysop_name = "THE SYSOP";
        node->config.sysop_name_upper = "THE SYSOP";
        node->call.local_session = true;
    }
    // Plays one visit to the menu with its own dialogue, so the transcript holds that visit alone,
    // while changes to the node last into the next. How the menu ended is left in end, which a
    // test must read before it calls run again.
    std::string run(int level, std::string name, std::deque<std::string> keys) {
        node->call.caller_level = level;
        node->call.caller_name = std::move(name);
        zq::testing::ScriptedDialogue dialogue(std::move(keys));
        end = sysop_menu(*node, dialogue);
        return dialogue.transcript();
    }

    zq::testing::TestNode node;
    SysopMenuEnd end = SysopMenuEnd::Quit;
};

TEST_F(SysopMenuTest, AnAssistantGetsNothingFromTheSysopsKeys) {
    // At level 9 the keys D, e and T must not get as far as their prompts, and the closing Q still
    // has to end the menu normally.
    std::string said = run(9, "ANN LEE", {"D", "e", "T", "P", "Q"});
    EXPECT_EQ(end, SysopMenuEnd::Quit);
    EXPECT_EQ(said.find("Enter Name of File to Delete"), std::string::npos) << said;
    EXPECT_EQ(said.find("Enter Dos Command"), std::string::npos);
    EXPECT_EQ(said.find("TERMINATE"), std::string::npos);
    EXPECT_NE(said.find("Function reserved for SYSOP and LOCAL mode only-Abort"), std::string::npos);
    // Level 8 is turned away before anything is printed, so the transcript stays empty.
    EXPECT_EQ(run(8, "ANN LEE", {"Q"}), "");
    EXPECT_EQ(end, SysopMenuEnd::Refused);
}

TEST_F(SysopMenuTest, ExpertModeShowsTheShortLineExceptOnEntryAndAfterQuestionMark) {
    node->user.record.expert = 1;
    std::string said = run(10, "THE SYSOP", {"Z", "?", "G"});
    EXPECT_EQ(end, SysopMenuEnd::Goodbye);
    std::string menu = "[R]ead Comments                 [L]ist Detailed Caller Log\r\n";
    std::string line = std::string(kShortMenu) + "\r\n> ";
    std::size_t first = said.find(menu);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_NE(said.find("e[X]pert\r\nEnter Option\r\n> "), std::string::npos);
    // Entry, "Z" (nothing), "?" and the menu again, then G.
    std::size_t short_line = said.find(line);
    ASSERT_NE(short_line, std::string::npos);
    EXPECT_NE(said.find(menu, short_line), std::string::npos);
    EXPECT_EQ(said.find(line, said.find(menu, short_line)), std::string::npos);
}

TEST(DeviceOutput, OnlyPlainDeviceWordsRedirect) {
    struct Case {
        std::string_view typed;
        DeviceOutput output;
    };
    // A device word matches as a whole, in either case and with or without the colon. Anything
    // added, as in COM12 or NUL&X, leaves the output on the console.
    const Case cases[] = {
        {"COM1:", DeviceOutput::CallerLine}, {"com", DeviceOutput::CallerLine}, {"COM2", DeviceOutput::CallerLine},
        {"NUL", DeviceOutput::Discarded},    {"nul:", DeviceOutput::Discarded}, {"GATE", DeviceOutput::Console},
        {"", DeviceOutput::Console},         {"NUL&X", DeviceOutput::Console},  {"COM1;rm", DeviceOutput::Console},
        {"COM12", DeviceOutput::Console},    {"../COM", DeviceOutput::Console},
    };
    for (const Case& c : cases) EXPECT_EQ(device_output(c.typed), c.output) << c.typed;
}

// fileindx gets the configuration's name as one argument, whatever device was typed; only its
// success clears the mismatch.
TEST_F(SysopMenuTest, TheDatabaseBuildRunsFileindxWithAnArgumentVector) {
    node->run.debug_mode = 1;
    node->config.config_file_name = "ZQ-BBS.CFG";
    // This small script adds each argument in brackets to the file ran and exits with the number
    // held in the file code. It finds both through its own path, so the working folder does not
    // matter.
    std::filesystem::path program = node.folder.write(
        "FILEINDX", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >> \"$(dirname \"$0\")/ran\"\nexit $(cat \"$(dirname \"$0\")/code\")\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    struct Case {
        const char* code;
        const char* device;
        bool cleared;
    };
    for (const Case& c : {Case{"1", "NUL&touch x", false}, Case{"0", "NUL", true}}) {
        node.folder.write("code", c.code);
        // Set again in each round, so that the result of one run cannot carry over into the next.
        node->session.directory_mismatch = true;
        zq::testing::ScriptedDialogue dialogue({c.device});
        build_file_database(*node, dialogue);
        EXPECT_EQ(node->session.directory_mismatch, !c.cleared) << c.device;
    }
    // One line per run means one argument per run: the typed device is not passed on to the
    // program.
    EXPECT_EQ(zq::testing::read_text(node.folder / "ran"), "[ZQ-BBS.CFG]\n[ZQ-BBS.CFG]\n");
    EXPECT_FALSE(std::filesystem::exists(node.folder / "x"));
}

}  // namespace
}  // namespace zq::sysop
