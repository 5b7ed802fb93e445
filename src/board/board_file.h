#pragma once
// The board file: which nodes make up one board and what each does differently. zqboard reads
// it, derives each node's configuration from the board's base configuration and runs the nodes.
//
//   # a board of three nodes on telnet ports 2323-2325 of every interface
//   config = ZQ-BBS.CFG              the base configuration (host path, from the board's folder)
//   nodes = 3                        nodes 1..3, node n on COM n
//   line = telnet:0.0.0.0:2322+port  the line of every node (a base port plus its COM number)
//   board_name = My Board            any configuration setting, for every node
//
//   [node 2]                         what node 2 does differently
//   port = 4                         its COM port (1-8)
//   line = tty:/dev/ttyUSB0          its line, as ZQBBS_COM<port> would name it
//   sysop_in_default = N             any configuration setting, for this node only
//
// A setting is a field name, a field's element counted from 1 (section_name[3]) or a line
// number, as zqcfg takes them. "#" starts a comment line; blanks around names and values go.
// A node is started with `zq-bbs NODE<nn>.CFG` in the board's folder.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace zq::board {

inline constexpr int kMaxPort = 8;
inline constexpr int kMaxNodeNumber = 99;

// A configuration line (1-based) and the value it takes.
using Setting = std::pair<std::size_t, std::string>;

struct BoardNode {
    int node_number = 0;
    int port = 0;                   // 1..kMaxPort
    std::string line;               // the ZQBBS_COM<port> value; empty: the host's default
    std::vector<Setting> settings;  // on top of the board's
    // Set when the board is a list of configuration files: the file used as it stands.
    std::filesystem::path config_file;
};

struct Board {
    std::filesystem::path folder;       // where the nodes run
    std::filesystem::path base_config;  // relative to folder unless absolute
    std::vector<Setting> settings;      // for every node
    std::vector<BoardNode> nodes;       // in node-number order
};

struct BoardError {
    int line = 0;   // 0: the board as a whole
    std::string text;
};

// Reads a board file's text; folder is where it lies.
Result<Board, BoardError> parse_board_file(std::string_view text, const std::filesystem::path& folder);

// Nodes, ports or lines that two nodes share: the first such clash, described for the sysop.
Result<bool, BoardError> check_board(const Board& board);

// The line a node answers on: its own, or what the host gives COM<port> when none is set.
std::string effective_line(const BoardNode& node);

// The name of the configuration file zqboard derives for a node: NODE<nn>.CFG.
std::string node_config_name(int node_number);

}  // namespace zq::board
