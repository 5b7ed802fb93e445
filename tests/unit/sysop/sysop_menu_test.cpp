// The sysop menu's keys and who may use them, and the device rule of the database build.
#include "sysop/sysop_menu.h"

#include <gtest/gtest.h>

#include "scripted_dialogue.h"
#include "sysop/database_build.h"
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
    std::string said = run(9, "ANN LEE", {"D", "e", "T", "P", "Q"});
    EXPECT_EQ(end, SysopMenuEnd::Quit);
    EXPECT_EQ(said.find("Enter Name of File to Delete"), std::string::npos) << said;
    EXPECT_EQ(said.find("Enter Dos Command"), std::string::npos);
    EXPECT_EQ(said.find("TERMINATE"), std::string::npos);
    EXPECT_NE(said.find("Function reserved for SYSOP and LOCAL mode only-Abort"), std::string::npos);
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
    const Case cases[] = {
        {"COM1:", DeviceOutput::CallerLine}, {"com", DeviceOutput::CallerLine}, {"COM2", DeviceOutput::CallerLine},
        {"NUL", DeviceOutput::Discarded},    {"nul:", DeviceOutput::Discarded}, {"GATE", DeviceOutput::Console},
        {"", DeviceOutput::Console},         {"NUL&X", DeviceOutput::Console},  {"COM1;rm", DeviceOutput::Console},
        {"COM12", DeviceOutput::Console},    {"../COM", DeviceOutput::Console},
    };
    for (const Case& c : cases) EXPECT_EQ(device_output(c.typed), c.output) << c.typed;
}

}  // namespace
}  // namespace zq::sysop
