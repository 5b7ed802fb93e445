#pragma once
// Each node's configuration, derived from the board's base configuration: the base's lines with
// the node's number, its port and the board's and the node's settings put in. The derived file
// is written only when its bytes change, so a node that restarts reads what it read before.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_file.h"
#include "platform/result.h"

namespace zq::board {

// The derived file's text, CR LF lines as the configuration editor writes them. The base must
// have every line a setting names (a shorter base is refused, as the node would refuse it).
Result<std::string, std::string> derive_node_config(std::string_view base, const Board& board, const BoardNode& node);

// Writes text to path unless it holds exactly that already (temp, fsync, rename; mode 0640).
// Returns whether the file changed, or the errno text.
Result<bool, std::string> write_if_changed(const std::filesystem::path& path, std::string_view text);

// Derives and writes every node's configuration into the board's folder; nodes from a list of
// configuration files keep theirs.
Result<bool, std::string> write_node_configs(const Board& board);

// A board made of configuration files used as they stand: each file's node number and port are
// read from it.
Result<Board, BoardError> board_from_config_files(const std::vector<std::filesystem::path>& files,
                                                  const std::filesystem::path& folder);

}  // namespace zq::board
