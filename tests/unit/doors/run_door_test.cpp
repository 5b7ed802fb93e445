/*
 * Tests how a door is opened from its key: the errorlevel made from port and door index, the
 * refusals a caller can meet, the menu's answers, and a door run by ending the program or as a
 * child. The fixture fills a node's configuration with doors. Its tests set the caller level they
 * need, call run_door or doors_menu with a scripted dialogue, and judge by the return value, the
 * transcript, the caller log and the presence of a drop file.
 */
#include "doors/run_door.h"

#include <gtest/gtest.h>

#include "caller_line.h"
#include "doors/doors_menu.h"
#include "io/caller_log.h"
#include "node/exit.h"
#include "scripted_dialogue.h"
#include "test_files.h"

namespace zq::doors {
namespace {

TEST(DoorErrorlevel, PortGroupsAndDoorIndex) {
    struct Case {
        int port, index, errorlevel;
    };
    // The cases fit 101 + 40 * ((port - 1) % 4) + index, so ports 5 to 8 share the numbers of
    // ports 1 to 4: port 6 with index 1 gives 101 + 40 + 1 = 142. The last two go past 255 and
    // come back unclamped.
    constexpr Case kCases[] = {{1, 0, 101}, {5, 39, 140}, {2, 0, 141}, {6, 1, 142},
                               {3, 10, 191}, {4, 34, 255}, {8, 35, 256}, {4, 39, 260}};
    for (const Case& c : kCases) EXPECT_EQ(door_errorlevel(c.port, c.index), c.errorlevel) << c.port << " " << c.index;
}

// A caller of level 5 on port 2, and three doors: "GAME" (level 3, no password), "VAULT" (password
// SESAME), "HIGH" (level 8); door 4 on key "1" with a password.
class RunDoorTest : public ::testing::Test {
protected:
    void SetUp() override {
        node.config.door_count = 4;
        set_door(0, "GAME", 3, "NONE");
        set_door(1, "VAULT", 0, "SESAME");
        set_door(2, "HIGH", 8, "NONE");
        set_door(3, "1", 0, "KEY");
        node.call.caller_name = "JANE DOE";
    }
    void set_door(std::size_t index, std::string key, int level, std::string password) {
        node.config.door_key[index] = std::move(key);
        node.config.door_min_level[index] = static_cast<std::uint8_t>(level);
        node.config.door_password[index] = std::move(password);
        node.config.door_program[index] = "/bin/true";
    }
    bool drop_files_exist() { return std::filesystem::exists(c.t.folder.path() / "DOOR01.SYS"); }
    // Gives an empty string while no log exists, so a test can search the result without checking
    // for the file first.
    std::string caller_log() {
        std::error_code ignored;
        return std::filesystem::exists(io::caller_log_path(node), ignored) ? testing::read_text(io::caller_log_path(node)) : "";
    }

    testing::CallerLine c;
    // Refers to the node inside c, so c must stay declared before it: members are initialised in
    // declaration order.
    Node& node = *c;
    testing::ScriptedDialogue dialogue;
};

TEST_F(RunDoorTest, Refusals) {
    struct Case {
        const char* key;
        int level;
        const char* answer;
        int result;
        const char* said;   // nullptr: nothing at all
    };
    const Case kCases[] = {
        {"nothing", 5, "", kNoSuchDoor, "Program Not Found."},
        {"+", 5, "", kNoSuchDoor, nullptr},
        {"-", 1, "", kNoSuchDoor, nullptr},
        {"game", 1, "", kDoorsNotYet, "You Cannot Open a Door Yet"},
        {"high", 5, "", 0, "You're Access Level is too Low to Open that Door"},
        {"vault", 5, "open sesame", 0, "Password Error"},
        {"1", 1, "wrong", 0, "Password Error"},   // level 1 may use the digit keys
    };
    for (const Case& k : kCases) {
        node.call.caller_level = k.level;
        dialogue.clear_transcript();
        dialogue.answer(k.answer);
        dialogue.answer("");
        EXPECT_EQ(run_door(node, dialogue, k.key), k.result) << k.key;
        if (k.said) EXPECT_NE(dialogue.transcript().find(k.said), std::string::npos) << k.key << dialogue.transcript();
        else EXPECT_EQ(dialogue.transcript(), "") << k.key;
        EXPECT_FALSE(drop_files_exist()) << k.key;
    }
    // A mistyped password must not reach the log. One look after the loop covers both password
    // cases.
    EXPECT_EQ(caller_log().find("open sesame"), std::string::npos);
    EXPECT_EQ(caller_log().find("wrong"), std::string::npos);

    // No carrier, and the log-on door of a call resumed after a door's exit: nothing happens.
    set_door(5, "+", 0, "NONE");
    // The level is still 1 from the last case. "+" gave kNoSuchDoor in the table; now that a door
    // has this key, the resumed call makes the answer 0.
    node.call.resumed_call = true;
    EXPECT_EQ(run_door(node, dialogue, "+"), 0);
    node.call.caller_level = 5;
    dialogue.hang_up();
    // Level 5 and the password "NONE" would let this caller through GAME, so neither of those
    // checks explains the 0.
    EXPECT_EQ(run_door(node, dialogue, "game"), 0);
    EXPECT_FALSE(drop_files_exist());
}

TEST_F(RunDoorTest, DoorsMenu) {
    node.call.caller_level = 1;
    EXPECT_EQ(doors_menu(node, dialogue), kDoorsNotYet);
    node.call.caller_level = 5;
    dialogue.answer("9");   // not a letter: nothing
    EXPECT_EQ(doors_menu(node, dialogue), 0);
    EXPECT_NE(dialogue.transcript().find("Select Door to Open: 9"), std::string::npos);
    // The doors keep their keys and programs; the count alone closes the menu.
    node.config.door_count = 0;
    EXPECT_EQ(doors_menu(node, dialogue), 0);
    EXPECT_NE(dialogue.transcript().find("All Doors are Closed"), std::string::npos);
}

TEST_F(RunDoorTest, ExitModeEndsTheProgramWithTheErrorlevel) {
    node.call.caller_level = 5;
    node.config.modem_port = 2;
    node.config.door_exit_flag[0] = true;
    try {
        run_door(node, dialogue, "GAME");
        FAIL() << "the door did not end the program";
    } catch (const core::ProgramExit& exit) {
        // Port 2 and index 0 give 101 + 40 + 0 = 141, which still fits an exit status.
        EXPECT_EQ(exit_status(exit.code), 141);
    }
    // The next run finds the drop files.
    EXPECT_TRUE(drop_files_exist());
}

TEST_F(RunDoorTest, ErrorlevelsAboveAnExitStatusRunAsAChild) {
    node.call.caller_level = 5;
    node.config.modem_port = 4;
    std::size_t index = 36;   // 101 + 120 + 36 = 257
    // Index 36 lies beyond the door_count of 4, and the door must still be found by its key.
    set_door(index, "LAST", 0, "NONE");
    node.config.door_exit_flag[index] = true;
    node.config.door_program[index] = "/bin/false";
    node.call.local_session = true;   // run on the console: no line to relay
    // 257 does not fit the 8 bits of an exit status, so the exit flag is overruled. /bin/false
    // ends with 1, and that status comes back as the result.
    EXPECT_EQ(run_door(node, dialogue, "last"), 1);
    EXPECT_NE(caller_log().find("Errorlevel 257 Too High: Door Run as a Child"), std::string::npos) << caller_log();
}

}  // namespace
}  // namespace zq::doors
