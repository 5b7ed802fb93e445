/*
 * Checks how a node's configuration file is made from a base configuration and the board's
 * settings, and how a board is built the other way round from finished configuration files.
 * Configurations are compared by line number, with line_of turning a field name into its position.
 * The tests that need files put them in a temporary folder, which also serves as the board's
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "board/node_config.h"
#include "node/config_defaults.h"
#include "node/config_line_splitter.h"
#include "node/config_lines.h"
#include "temp_folder.h"
#include "test_files.h"

namespace zq::board {
namespace {

// Splits with the program's own splitter, so that entry n - 1 is configuration line n. The lines
// are copied into strings.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    core::ConfigLineSplitter splitter(text);
    while (auto line = splitter.next()) lines.emplace_back(*line);
    return lines;
}

// element picks one entry of a repeated field, counted from 1, as in section_name[2].
std::size_t line_of(const char* field, std::size_t element = 1) { return *core::config_line_of(field, element); }

// board_name is given twice, for the board and for node 12, to show which of the two wins.
TEST(NodeConfig, TheBaseTakesTheNodesNumberPortAndSettings) {
    const std::string base = core::default_configuration_text();
    auto board = parse_board_file("config = ZQ-BBS.CFG\nboard_name = Night Owl\n[node 12]\nport = 3\n"
                                  "section_name[2] = Local Talk\nboard_name = Node Twelve\n",
                                  "/b");
    ASSERT_TRUE(board.ok()) << board.error().text;
    auto text = derive_node_config(base, *board, board->nodes[0]);
    ASSERT_TRUE(text.ok()) << text.error();
    auto before = lines_of(base);
    auto after = lines_of(*text);
    ASSERT_EQ(after.size(), before.size());
    // Goes through the whole file, so a line changed by accident fails as surely as a setting that
    // was not applied. Line numbers start at 1, the vectors at 0.
    for (std::size_t line = 1; line <= after.size(); ++line) {
        std::string expected = before[line - 1];
        if (line == line_of("node_number")) expected = "12";
        if (line == line_of("modem_port")) expected = "3";
        if (line == line_of("board_name")) expected = "Node Twelve";   // the node's setting comes last
        if (line == line_of("section_name", 2)) expected = "Local Talk";
        EXPECT_EQ(after[line - 1], expected) << "line " << line;
    }
    EXPECT_EQ(text->substr(text->size() - 2), "\r\n");

    // Cuts the base after the first line end found from offset 200 on. What is left ends in a
    // whole line but has too few of them to hold the settings, and must be refused.
    std::string shortened = base.substr(0, base.find("\r\n", 200) + 2);
    EXPECT_FALSE(derive_node_config(shortened, *board, board->nodes[0]).ok());
}

TEST(NodeConfig, TheFileIsWrittenOnlyWhenItChanges) {
    testing::TempFolder folder;
    testing::write_text(folder.path() / "ZQ-BBS.CFG", core::default_configuration_text());
    auto board = parse_board_file("config = ZQ-BBS.CFG\nnodes = 2\n", folder.path());
    ASSERT_TRUE(board.ok());
    ASSERT_TRUE(write_node_configs(*board).ok());
    const auto node2 = folder.path() / "NODE02.CFG";
    struct stat first {};
    ASSERT_EQ(::stat(node2.c_str(), &first), 0);
    // The mask drops the file type bits and leaves the permissions: owner reads and writes, group
    // reads, others nothing.
    EXPECT_EQ(first.st_mode & 0777, 0640u);

    auto again = write_if_changed(node2, *derive_node_config(core::default_configuration_text(), *board, board->nodes[1]));
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
    struct stat second {};
    ASSERT_EQ(::stat(node2.c_str(), &second), 0);
    // The same inode shows that the file was not replaced by a new one with equal contents.
    EXPECT_EQ(second.st_ino, first.st_ino);

    auto changed = write_if_changed(node2, "other");
    ASSERT_TRUE(changed.ok());
    EXPECT_TRUE(*changed);
}

TEST(NodeConfig, ABoardOfConfigurationFilesTakesTheirNumbersAndPorts) {
    testing::TempFolder folder;
    auto lines = core::default_configuration_lines();
    // The leading zero must not matter: "04" is read as node 4.
    lines[line_of("node_number") - 1] = "04";
    lines[line_of("modem_port") - 1] = "6";
    testing::write_text(folder.path() / "FOUR.CFG", core::join_configuration_lines(lines));
    // The lines are reused, so BAD.CFG differs from FOUR.CFG in its port alone, and the refusal
    // below is due to port 0.
    lines[line_of("modem_port") - 1] = "0";
    testing::write_text(folder.path() / "BAD.CFG", core::join_configuration_lines(lines));

    auto board = board_from_config_files({"FOUR.CFG"}, folder.path());
    ASSERT_TRUE(board.ok()) << board.error().text;
    ASSERT_EQ(board->nodes.size(), 1u);
    EXPECT_EQ(board->nodes[0].node_number, 4);
    EXPECT_EQ(board->nodes[0].port, 6);
    EXPECT_EQ(board->nodes[0].config_file, "FOUR.CFG");
    EXPECT_FALSE(board_from_config_files({"BAD.CFG"}, folder.path()).ok());
    EXPECT_FALSE(board_from_config_files({"MISSING.CFG"}, folder.path()).ok());
}

}  // namespace
}  // namespace zq::board
