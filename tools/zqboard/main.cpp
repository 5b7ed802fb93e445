// zqboard: runs the nodes of one board.
//   zqboard [run] [BOARDFILE]          runs the board (default board file: ./zqboard.conf)
//   zqboard run CONFIG.CFG...          runs one node per configuration file, each as it stands
//   zqboard check [BOARDFILE]          reads the board file and lists the nodes it makes
//   zqboard status [BOARDFILE]         what each node is doing
//   zqboard console N [BOARDFILE]      watches node N's screen and types on its keyboard
//   zqboard backup DIR [BOARDFILE]     copies the board's files, each under its lock
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/backup.h"
#include "board/board_file.h"
#include "board/console_viewer.h"
#include "board/node_config.h"
#include "board/node_status.h"
#include "board/supervisor.h"
#include "platform/liveness_lock.h"

namespace fs = std::filesystem;
using namespace zq::board;

namespace {

constexpr std::string_view kDefaultBoardFile = "zqboard.conf";
constexpr std::size_t kMaxBoardFile = 64 * 1024;

// Writes to stderr even when help was asked for; only the exit status differs, 0 for help and 2
// for bad arguments.
void usage() {
    std::fputs("usage: zqboard [run] [BOARDFILE]       run the board's nodes (default ./zqboard.conf)\n"
               "       zqboard run CONFIG.CFG...       one node per configuration file\n"
               "       zqboard check [BOARDFILE]       read the board file and list its nodes\n"
               "       zqboard status [BOARDFILE]      what each node is doing\n"
               "       zqboard console N [BOARDFILE]   watch node N and type on its keyboard (Ctrl-] leaves)\n"
               "       zqboard backup DIR [BOARDFILE]  copy the board's files, each under its lock\n",
               stderr);
}

// Decides whether a lone file argument is a node configuration or a board file. The ending is
// compared without regard to case, so "node1.cfg" counts as well.
bool is_config_file(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == ".CFG";
}

// Makes the Board from the file arguments and prints the reason itself when it cannot, so callers
// only choose the exit status.
std::optional<Board> load_board(const std::vector<std::string>& files) {
    std::error_code error;
    // Two or more files are taken as node configurations whatever their extension; a single file
    // only when it ends in .CFG. No file, or one other file, leads to the board file below.
    if (files.size() > 1 || (files.size() == 1 && is_config_file(files[0]))) {
        std::vector<fs::path> paths(files.begin(), files.end());
        auto board = board_from_config_files(paths, fs::current_path(error));
        if (!board) {
            std::fprintf(stderr, "zqboard: %s\n", board.error().text.c_str());
            return std::nullopt;
        }
        // The value sits inside the result object, so without the move it would be copied into the
        // optional.
        return std::move(*board);
    }
    const fs::path path = files.empty() ? fs::path(kDefaultBoardFile) : fs::path(files[0]);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zqboard: %s: cannot be read\n", path.c_str());
        return std::nullopt;
    }
    // One byte more than the limit tells a file of exactly 65536 bytes, which is accepted, from a
    // longer one. A longer file fills the buffer and is refused without reading the rest of it.
    std::string text(kMaxBoardFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxBoardFile) {
        std::fprintf(stderr, "zqboard: %s: too large for a board file\n", path.c_str());
        return std::nullopt;
    }
    // The path is made absolute first because the parent of a bare name such as "zqboard.conf" is
    // empty.
    fs::path folder = fs::absolute(path, error).parent_path();
    auto board = parse_board_file(text, folder);
    if (!board) {
        if (board.error().line > 0)
            std::fprintf(stderr, "zqboard: %s, line %d: %s\n", path.c_str(), board.error().line, board.error().text.c_str());
        else
            std::fprintf(stderr, "zqboard: %s: %s\n", path.c_str(), board.error().text.c_str());
        return std::nullopt;
    }
    return std::move(*board);
}

// Called by the run and check commands; status, console and backup go ahead with a board that has
// only been loaded.
bool board_is_sound(const Board& board) {
    auto checked = check_board(board);
    if (!checked) std::fprintf(stderr, "zqboard: %s\n", checked.error().text.c_str());
    return checked.ok();
}

// Prefers the zq-bbs beside the running executable, found through /proc because argv[0] need not
// hold a path. If the link cannot be read or there is no executable file there, the bare name is
// returned.
fs::path node_program() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path sibling = self.parent_path() / "zq-bbs";
        if (::access(sibling.c_str(), X_OK) == 0) return sibling;
    }
    return "zq-bbs";
}

int run_command(const std::vector<std::string>& files) {
    auto board = load_board(files);
    // The check comes before the configurations are written, so a board that fails it gets none.
    // Status 2 means the board cannot be used, 1 that a configuration could not be written.
    if (!board || !board_is_sound(*board)) return 2;
    if (auto written = write_node_configs(*board); !written) {
        std::fprintf(stderr, "zqboard: %s\n", written.error().c_str());
        return 1;
    }
    return run_board(*board, SupervisorOptions{node_program(), STDOUT_FILENO});
}

int check_command(const std::vector<std::string>& files) {
    auto board = load_board(files);
    if (!board || !board_is_sound(*board)) return 2;
    // Nodes without a configuration file of their own are listed with the name from
    // node_config_name.
    for (const BoardNode& node : board->nodes)
        std::printf("node %d: COM%d, %s, %s\n", node.node_number, node.port, effective_line(node).c_str(),
                    node.config_file.empty() ? node_config_name(node.node_number).c_str() : node.config_file.c_str());
    return 0;
}

int status_command(const std::vector<std::string>& files) {
    auto board = load_board(files);
    if (!board) return 2;
    // Trying to claim the board's lock shows whether it is running: EAGAIN means another process
    // holds it. Success, or a different error, counts as not running. This comes before the status
    // file is read, so a file left by an earlier run is not shown as current.
    auto probe = zq::platform::claim_liveness(lock_file(*board), 0);
    const bool running = !probe && probe.error() == EAGAIN;
    if (!running) {
        std::printf("zqboard is not running in %s\n", board->folder.c_str());
        return 3;
    }
    std::ifstream in(status_file(*board), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fputs(status_table(parse_status_file(text)).c_str(), stdout);
    return 0;
}

// Accepts 1 to 99. At most two digits are allowed, so the sum cannot overflow: "07" gives 7, while
// "0", "100" and "+5" give nothing.
std::optional<int> node_argument(std::string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number >= 1 ? std::optional<int>(number) : std::nullopt;
}

}  // namespace

// The command word is optional. A first word that is not a command stays in args and is taken as a
// file to run, so a board file named "status" has to be given as "./status".
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string command = "run";
    if (!args.empty() && (args[0] == "run" || args[0] == "check" || args[0] == "status" || args[0] == "console" ||
                          args[0] == "backup")) {
        command = args[0];
        args.erase(args.begin());
    } else if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        usage();
        return 0;
    }
    // run takes any number of files. The other commands check their count here, and a wrong one
    // falls through to the usage text at the end.
    if (command == "run") return run_command(args);
    if (command == "check" && args.size() <= 1) return check_command(args);
    if (command == "status" && args.size() <= 1) return status_command(args);
    if (command == "console" && (args.size() == 1 || args.size() == 2)) {
        auto number = node_argument(args[0]);
        auto board = load_board({args.begin() + 1, args.end()});
        // Usage is printed only for a bad node number, since load_board has already reported its
        // own failure.
        if (!number || !board) {
            if (!number) usage();
            return 2;
        }
        return watch_node(*board, *number);
    }
    if (command == "backup" && (args.size() == 1 || args.size() == 2)) {
        // args[0] is the backup directory. What follows it is the board file, or nothing, in which
        // case load_board uses the default.
        auto board = load_board({args.begin() + 1, args.end()});
        if (!board) return 2;
        return backup_board(*board, args[0]);
    }
    usage();
    return 2;
}
