/*
 * Feeds small board files, written inline, to parse_board_file and compares the result with the
 * nodes, ports, lines and settings expected of them. Parsing judges one text at a time and reports
 * a mistake with its line number. check_board then compares the parsed nodes with each other, so a
 * board can parse well and still be refused there. The tables of cases pair a text with its
 * expected outcome, and a new rule is covered by adding a row.
 */
#include <gtest/gtest.h>

#include <string>

#include "board/board_file.h"
#include "node/config_lines.h"

namespace zq::board {
namespace {

// The result is dereferenced unchecked, so field has to be a name that config_line_of knows.
std::size_t line_of(const char* field) { return *core::config_line_of(field); }

// The text mixes both kinds of line end and pads a setting with blanks, which must not reach the
// values. "nodes = 3" makes nodes 1 to 3, the section for node 2 refines one of them, and the
// section for node 7 adds a fourth.
TEST(BoardFile, NodesTakeTheBoardsLinesAndSettingsAndTheirOwn) {
    auto board = parse_board_file("# a board\n"
                                  "config = ZQ-BBS.CFG\r\n"
                                  "nodes = 3\n"
                                  "line = telnet:0.0.0.0:2322+port\n"
                                  "board_name = My Board\n"
                                  "\n"
                                  "[node 2]\n"
                                  "  port = 5  \n"
                                  "sysop_in_default = N\n"
                                  "[node 7]\n"
                                  "port = 4\n"
                                  "line = tty:/dev/ttyUSB0\n",
                                  "/srv/board");
    ASSERT_TRUE(board.ok()) << board.error().text;
    EXPECT_EQ(board->base_config, "ZQ-BBS.CFG");
    // config, nodes and line have places of their own in the board, so board_name is the one left
    // among the general settings.
    ASSERT_EQ(board->settings.size(), 1u);
    EXPECT_EQ(board->settings[0], (Setting{line_of("board_name"), "My Board"}));
    ASSERT_EQ(board->nodes.size(), 4u);
    struct Expected {
        int node;
        int port;
        const char* line;
        std::size_t settings;
    };
    // "+port" adds the node's port to the base number: node 2 on port 5 gets 2322 + 5 = 2327, and
    // node 3, on its default port 3, gets 2325. The line given in the section of node 7 replaces
    // the shared one entirely.
    const Expected expected[] = {{1, 1, "telnet:0.0.0.0:2323", 0},
                                 {2, 5, "telnet:0.0.0.0:2327", 1},
                                 {3, 3, "telnet:0.0.0.0:2325", 0},
                                 {7, 4, "tty:/dev/ttyUSB0", 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(board->nodes[i].node_number, expected[i].node);
        EXPECT_EQ(board->nodes[i].port, expected[i].port) << "node " << expected[i].node;
        EXPECT_EQ(board->nodes[i].line, expected[i].line);
        EXPECT_EQ(board->nodes[i].settings.size(), expected[i].settings);
    }
    EXPECT_EQ(board->nodes[1].settings[0], (Setting{line_of("sysop_in_default"), "N"}));
    EXPECT_TRUE(check_board(*board).ok());
    EXPECT_EQ(node_config_name(7), "NODE07.CFG");
}

TEST(BoardFile, MistakesAreNamedWithTheirLine) {
    struct Case {
        const char* text;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {"nodes = 2\n", 0, "the board file names no base configuration (config = FILE)"},
        {"config = A.CFG\n", 0, "the board has no nodes"},
        {"config = A.CFG\nnodes = 9\n", 2, "nodes is 1 to 8"},
        {"config = A.CFG\nnodes = two\n", 2, "nodes is 1 to 8"},
        {"config = A.CFG\nnodes = 1\nno_such_field = 3\n", 3, "no setting \"no_such_field\""},
        {"config = A.CFG\n[node 1]\nnode_number = 3\n", 3, "node_number is set by the node's section"},
        {"config = A.CFG\n[node 1]\nmodem_port = 3\n", 3, "modem_port is set by the node's section"},
        {"config = A.CFG\n[node 0]\n", 2, "a node number is 1 to 99"},
        {"config = A.CFG\n[nodes 1]\n", 2, "a section is written [node N]"},
        {"config = A.CFG\n[node 1]\n[node 1]\n", 3, "node 1 has a second section"},
        {"config = A.CFG\n[node 1]\nport = 9\n", 3, "port is 1 to 8"},
        {"config = A.CFG\n[node 12]\n", 0, "node 12 needs a port (1-8)"},
        {"config = A.CFG\nboard_name\n", 2, "expected NAME = VALUE"},
        {"config = A.CFG\nnodes = 1\nline = telnet:127.0.0.1:65530+port\n", 0, "the line of node 1 has a bad port"},
        {"config = A.CFG\nnodes = 1\nline = modem:9600\n", 0, nullptr},
    };
    for (const Case& c : cases) {
        auto board = parse_board_file(c.text, "/b");
        // Ends the test at the first text that is wrongly accepted, since there would be no error
        // to read below.
        ASSERT_FALSE(board.ok()) << c.text;
        EXPECT_EQ(board.error().line, c.line) << c.text;
        if (c.error != nullptr) {
            EXPECT_EQ(board.error().text, c.error) << c.text;
        }
    }
    EXPECT_FALSE(parse_board_file("config = A.CFG\nboard_name = " + std::string(2000, 'x') + "\n", "/b").ok());
}

TEST(BoardFile, NodesThatWouldShareAPortOrALineAreRefused) {
    struct Case {
        const char* nodes;
        const char* clash;   // nullptr: none
    };
    const Case cases[] = {
        {"[node 1]\nport = 2\n[node 2]\n", "nodes 1 and 2 are both on COM2"},
        {"[node 1]\nline = telnet:0.0.0.0:2400\n[node 2]\nline = raw:127.0.0.1:2400\n",
         "nodes 1 and 2 share the line telnet:0.0.0.0:2400"},
        {"[node 1]\nline = telnet:127.0.0.1:2400\n[node 2]\nline = telnet:127.0.0.2:2400\n", nullptr},
        {"[node 1]\nline = tty:/dev/ttyS0\n[node 3]\nline = tty:/dev/ttyS0\n", "nodes 1 and 3 share the line tty:/dev/ttyS0"},
        // Without lines of their own, nodes take the host's default line of their port.
        {"[node 1]\n[node 2]\n", nullptr},
        {"[node 1]\n[node 2]\nline = telnet:127.0.0.1:2322\n", "nodes 1 and 2 share the line telnet:127.0.0.1:2322"},
    };
    for (const Case& c : cases) {
        auto board = parse_board_file(std::string("config = A.CFG\n") + c.nodes, "/b");
        // Each of these boards must parse, so that a refusal can come from check_board alone.
        ASSERT_TRUE(board.ok()) << board.error().text;
        auto checked = check_board(*board);
        if (c.clash == nullptr) {
            EXPECT_TRUE(checked.ok()) << c.nodes << (checked.ok() ? "" : checked.error().text);
        } else {
            ASSERT_FALSE(checked.ok()) << c.nodes;
            EXPECT_EQ(checked.error().text, c.clash);
        }
    }
}

}  // namespace
}  // namespace zq::board
