#pragma once
// zqboard's run: starts every node of a board, keeps one log of their output, restarts each by
// the way it ended (board/restart_policy.h) and stops them all on SIGTERM, SIGINT or SIGHUP.
//
// Each node runs in the board's folder in a session of its own, with
//   stdin    run/node<N>.keys, a FIFO: `zqboard console N` writes the sysop's keys there
//   stdout   a pipe to zqboard (its console text and event lines go to the log)
//   ZQBBS_SCREEN=run/node<N>.screen, ZQBBS_COM<port> from the board file when it names a line.
// Every line of output is logged as "YYYY-MM-DD HH:MM:SS node N: text". The board's folder is
// held by run/zqboard.lock for as long as zqboard runs, so a second zqboard is refused.
// Waiting costs nothing: one poll() on the nodes' pipes and a signalfd, with a deadline only for
// a pending restart or a node that does not stop.
#include <filesystem>
#include <string>

#include "board/board_file.h"

namespace zq::board {

struct SupervisorOptions {
    std::filesystem::path node_program;   // zq-bbs
    int log_fd = 1;                        // where the board's log goes
};

// The run folder of a board and the files in it.
std::filesystem::path run_folder(const Board& board);
std::filesystem::path keys_fifo(const Board& board, int node_number);
std::filesystem::path screen_file(const Board& board, int node_number);
std::filesystem::path status_file(const Board& board);
std::filesystem::path lock_file(const Board& board);

// Runs the board until it is told to stop or every node has stopped; the exit status for
// zqboard (0 after a clean stop, 1 when the board could not be started).
int run_board(const Board& board, const SupervisorOptions& options);

}  // namespace zq::board
