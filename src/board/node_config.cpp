/*
 * Makes the configuration files the nodes start with, or builds a board from files that exist
 * already. For a board file, write_node_configs reads the base once, has derive_node_config put
 * each node's values into a copy of its lines, and hands the text to write_if_changed. Boards from
 * board_from_config_files carry config_file in their nodes, and write_node_configs leaves those
 * nodes alone. Failures come back as text for the caller to show.
 */
#include "board/node_config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "node/config.h"
#include "node/config_defaults.h"
#include "node/config_line_splitter.h"
#include "node/config_lines.h"
#include "platform/share_file.h"

namespace zq::board {
namespace {

constexpr std::size_t kMaxConfigBytes = 1 << 20;

// Gives nullopt both for a file that cannot be opened and for one above 1 MiB.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes;
    char block[8192];
    // The last block is usually short: read() then fails but gcount() still counts its bytes. A
    // file of 10000 bytes gives 8192, then 1808, then 0, which ends the loop.
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        bytes.append(block, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxConfigBytes) return std::nullopt;
    }
    return bytes;
}

// Lines past kConfigLineCount are dropped, so a derived file has no more lines than a
// configuration has.
std::vector<std::string> config_lines_of(std::string_view text) {
    std::vector<std::string> lines;
    core::ConfigLineSplitter splitter(text);
    while (auto line = splitter.next()) {
        if (lines.size() == core::kConfigLineCount) break;
        lines.emplace_back(*line);
    }
    return lines;
}

std::string two_digits(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

}  // namespace

Result<std::string, std::string> derive_node_config(std::string_view base, const Board& board, const BoardNode& node) {
    std::vector<std::string> lines = config_lines_of(base);
    // Line numbers count from 1. A line the base lacks is refused rather than added, because
    // padding would leave made-up blank settings in between.
    auto put = [&lines](std::size_t line, std::string value) -> bool {
        if (line < 1 || line > lines.size()) return false;
        lines[line - 1] = std::move(value);
        return true;
    };
    bool ok = put(*core::config_line_of("node_number"), two_digits(node.node_number)) &&
              put(*core::config_line_of("modem_port"), std::to_string(node.port));
    // The node's settings go in after the board's, so they win where both name a line; within one
    // list the later entry wins. After the first failure ok stays false and nothing more is put
    // in.
    for (const Setting& setting : board.settings) ok = ok && put(setting.first, setting.second);
    for (const Setting& setting : node.settings) ok = ok && put(setting.first, setting.second);
    if (!ok)
        return fail(std::string("the base configuration has only ") + std::to_string(lines.size()) + " of " +
                    std::to_string(core::kConfigLineCount) + " lines");
    return core::join_configuration_lines(lines);
}

Result<bool, std::string> write_if_changed(const std::filesystem::path& path, std::string_view text) {
    // An old file that cannot be read, or is too big, counts as different and is replaced.
    if (auto old = read_small_file(path); old && *old == text) return false;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (int error = platform::replace_file(path, bytes, 0640); error != 0)
        return fail(path.string() + ": cannot be written (DOS error " + std::to_string(error) + ")");
    return true;
}

Result<bool, std::string> write_node_configs(const Board& board) {
    std::optional<std::string> base;
    // The first failure ends the loop; files already written for earlier nodes stay.
    for (const BoardNode& node : board.nodes) {
        if (!node.config_file.empty()) continue;
        // The base is read when the first node needs it, so a board made only of configuration
        // files needs no base at all.
        if (!base) {
            const auto path = board.base_config.is_absolute() ? board.base_config : board.folder / board.base_config;
            base = read_small_file(path);
            if (!base) return fail(path.string() + ": " + std::strerror(errno ? errno : ENOENT));
        }
        auto text = derive_node_config(*base, board, node);
        if (!text) return fail(text.error());
        auto written = write_if_changed(board.folder / node_config_name(node.node_number), *text);
        if (!written) return fail(written.error());
    }
    return true;
}

Result<Board, BoardError> board_from_config_files(const std::vector<std::filesystem::path>& files,
                                                  const std::filesystem::path& folder) {
    Board board;
    board.folder = folder;
    for (const auto& file : files) {
        auto text = read_small_file(file.is_absolute() ? file : folder / file);
        if (!text) return fail(BoardError{0, file.string() + ": cannot be read"});
        std::vector<std::string> lines = config_lines_of(*text);
        // atoi reads "02" as 2 and gives 0 for text that is no number. A missing line gives 0 as
        // well, and the range check below refuses 0 for both fields.
        auto number_at = [&lines](std::string_view field) -> int {
            std::size_t line = *core::config_line_of(field);
            return line <= lines.size() ? std::atoi(lines[line - 1].c_str()) : 0;
        };
        BoardNode node;
        node.node_number = number_at("node_number");
        node.port = number_at("modem_port");
        // line is left empty, so effective_line gives the host's default for the port. Two files
        // with the same number or port are accepted here; check_board finds them.
        node.config_file = file;
        if (node.node_number < 1 || node.node_number > kMaxNodeNumber || node.port < 1 || node.port > kMaxPort)
            return fail(BoardError{0, file.string() + ": needs a node number (1-99) and a port (1-8)"});
        board.nodes.push_back(std::move(node));
    }
    if (board.nodes.empty()) return fail(BoardError{0, "no configuration files"});
    return board;
}

}  // namespace zq::board
