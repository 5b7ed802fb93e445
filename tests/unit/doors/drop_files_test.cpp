/*
 * Checks the text of the two files handed to door programs, and then their life on disk. The text
 * functions work on a DropFacts value alone, so most tests change a copy of one fixed caller and
 * compare strings. The last test starts from a live node instead, writes both files, checks their
 * contents and access rights, and deletes them. Line positions matter to the programs that read
 * these files, so the expected texts include the line ends and padding.
 */
#include "doors/drop_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "caller_line.h"
#include "scripted_dialogue.h"
#include "test_files.h"

namespace zq::doors {
namespace {

// The values differ from one another where possible, so that two swapped lines show up in the
// expected text.
DropFacts fixture_caller() {
    DropFacts f;
    f.port = 2;
    f.rate_index = 2;
    f.node_number = 3;
    f.printer_on = true;
    f.bell_on = false;
    f.caller_name = "JANE DOE";
    f.town = "LODI, CA";
    f.level = 5;
    f.seconds_used_today = 754;
    // Becomes \" 4/03/26\" in the door file: day, month and year, with the day padded to two
    // columns.
    f.last_call_text = "Wed Mar  4 13:51:59 2026";
    // Written to the door file both as 2700 seconds and as 45 minutes.
    f.seconds_left = 2700;
    f.graphics = Graphics::Ansi;
    f.screen_length = 23;
    f.expert = true;
    // Conference numbers are joined without a separator, so 2 and 11 give 211.
    f.conferences = "211";
    f.record_number = 17;
    f.uploads = 4;
    f.downloads = 12;
    f.config_file_name = "node03.cfg";
    f.own_net = 104;
    f.own_node = 56;
    f.board_name = "Test Board";
    f.sysop_name = "Sam Sysop";
    return f;
}

TEST(DropFiles, DoorSysHasItsThirtyFiveLines) {
    const std::string expected =
        "COM2:\r\n2400\r\n 8\r\n 3\r\n N\r\n Y\r\n Y\r\n N\r\n N\r\nJANE DOE\r\nLODI, CA\r\n NONE\r\n NONE\r\n"
        "\r\n"  // no password: only its hash is kept
        "5\r\n754\r\n 4/03/26\r\n2700\r\n45\r\nGR\r\n23\r\n1\r\n211\r\n 0\r\n 01/01/99\r\n17\r\n N\r\n 4\r\n 12\r\n"
        " 0\r\n999999\r\nZQ-BBS V3.2A\r\nNODE03.CFG\r\n104\r\n56\r\n";
    // The configuration name comes out in capitals, NODE03.CFG, although the fixture has it in
    // lower case.
    EXPECT_EQ(door_sys_text(fixture_caller()), expected);

    // A local plain-text caller at 300 bits per second, in no conference, an unreadable date.
    DropFacts local = fixture_caller();
    local.port = 0;
    local.rate_index = 0;
    local.graphics = Graphics::Restricted;
    local.conferences.clear();
    local.last_call_text = "Sun Xyz 23 13:51:59 1999";
    std::string text = door_sys_text(local);
    EXPECT_EQ(text.substr(0, 13), "COM0:\r\n 300\r\n");
    // A month name that cannot be read is written as 12, while the day and year are kept.
    EXPECT_NE(text.find("\r\n23/12/99\r\n"), std::string::npos);
    // Having no conferences leaves an empty line, so the lines after it keep their numbers.
    EXPECT_NE(text.find("\r\nCG\r\n23\r\n1\r\n\r\n 0\r\n"), std::string::npos);
    DropFacts fast = fixture_caller();
    fast.rate_index = 6;
    // The first seven characters are \"COM2:\" and its line end, so the rate starts at offset 7.
    // Index 6 is written as 9600.
    EXPECT_EQ(door_sys_text(fast).substr(7, 6), "9600\r\n");
}

TEST(DropFiles, InfoFileLeavesOutMissingLastNames) {
    DropFacts f = fixture_caller();
    EXPECT_EQ(zqinfo_text(f),
              "TEST BOARD\r\nSAM\r\nSYSOP\r\nCOM2\r\n2400 BAUD,N,8,1\r\n 0 \r\nJANE\r\nDOE\r\nLODI, CA\r\n2\r\n 5 \r\n"
              "45\r\n0\r\n\x1a");
    // A single-word name gives one line instead of two, and the lines after it move up. With both
    // names like this the file has 11 lines instead of 13.
    f.sysop_name = "SYSOP";
    f.caller_name = "MADONNA";
    f.desqview = true;
    f.graphics = Graphics::Plain;
    f.port = 0;
    f.rate_index = 0;
    EXPECT_EQ(zqinfo_text(f),
              "TEST BOARD\r\nSYSOP\r\nCOM0\r\n300 BAUD,N,8,1\r\n 4 \r\nMADONNA\r\nLODI, CA\r\n1\r\n 5 \r\n45\r\n0\r\n\x1a");
    // The name is split at its first space, so ANN SMITH becomes the last name.
    f.caller_name = "MARY ANN SMITH";
    f.graphics = Graphics::Restricted;
    EXPECT_NE(zqinfo_text(f).find("\r\nMARY\r\nANN SMITH\r\nLODI, CA\r\n0\r\n"), std::string::npos);
}

// Letters become capitals, and anything other than a letter or the first comma becomes a space. A
// town without a comma gets \", NA\" at its end, and an empty one is first replaced by \"NO TOWN
// \". So \"A,B,C\" gives \"A,B C\", which has its comma already.
TEST(DropFiles, TownCleaning) {
    struct Case {
        std::string_view town, cleaned;
    };
    constexpr Case kCases[] = {
        {"Springfield.Oregon", "SPRINGFIELD OREGON, NA"},
        {"Lodi, CA", "LODI, CA"},
        {"", "NO TOWN , NA"},
        {"12345", "     , NA"},
        {"A,B,C", "A,B C"},
        {"St. Paul, MN 55101", "ST  PAUL, MN      "},
    };
    for (const Case& c : kCases) {
        DropFacts f = fixture_caller();
        f.town = std::string(c.town);
        std::string text = zqinfo_text(f);
        // The line before and the line after are part of the search, so leading and trailing
        // spaces in the town are compared too.
        EXPECT_NE(text.find("\r\nDOE\r\n" + std::string(c.cleaned) + "\r\n2\r\n"), std::string::npos) << c.town;
    }
}

TEST(DropFiles, WrittenPrivateFromTheCallAndDeleted) {
    testing::CallerLine c;
    Node& node = *c;
    node.config.node_number = 7;
    node.config.modem_port = 3;
    node.call.caller_name = "JANE DOE";
    // The call began 300 seconds ago and 100 seconds were used earlier today, which gives the 400
    // seconds used in the door file. Of the 600 seconds ahead, those 100 are taken off again,
    // leaving 500, written as 8 whole minutes.
    node.call.call_start = node.clock.local_seconds() - 300;
    node.call.time_allowance = node.clock.local_seconds() + 600;
    node.limits.seconds_used_earlier = 100;
    node.user.record.set_member(2, true);
    node.user.record.set_member(11, true);
    node.user.record.city.assign("LODI, CA");
    node.user.record.password.assign("SECRET");
    testing::ScriptedDialogue dialogue;

    ASSERT_TRUE(write_drop_files(node, dialogue));
    auto door_sys = c.t.folder.path() / "DOOR07.SYS";
    auto info = c.t.folder.path() / "ZQINFO07.INF";
    for (const auto& file : {door_sys, info}) {
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0) << file;
        // Only the owner may read or write the files, since they carry the caller's details.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << file;
    }
    std::string text = testing::read_text(door_sys);
    EXPECT_EQ(text.substr(0, 6), "COM3:\r");
    EXPECT_NE(text.find("\r\nJANE DOE\r\nLODI, CA\r\n NONE\r\n NONE\r\n\r\n5\r\n400\r\n"), std::string::npos) << text;
    // The day allows 900 s from the call's start; 100 s earlier today and 300 s of this call are used.
    EXPECT_NE(text.find("\r\n500\r\n8\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n211\r\n"), std::string::npos);
    // The stored password is set above just so that this search can show it does not reach the
    // file.
    EXPECT_EQ(text.find("SECRET"), std::string::npos);

    delete_drop_files(node);
    EXPECT_FALSE(std::filesystem::exists(door_sys));
    EXPECT_FALSE(std::filesystem::exists(info));

    // A board directory that cannot take the file: the caller is told, nothing is left.
    node.config.bbs_path = (c.t.folder.path() / "missing").string() + "/";
    // The failure is reported both by the return value and by the text shown to the caller, so the
    // door need not be started without its files.
    EXPECT_FALSE(write_drop_files(node, dialogue));
    EXPECT_NE(dialogue.transcript().find("Unable to Build DOOR.SYS File-Abort"), std::string::npos);
}

}  // namespace
}  // namespace zq::doors
