#pragma once
// `zqboard console N`: the sysop's console of a node that runs without a terminal. Node N's
// screen (run/node<N>.screen, the 4000 bytes of its local screen) is drawn in this terminal as
// the node would draw it (CP437 as Unicode, its colours, only the cells that changed), redrawn
// whenever the file changes, and every key typed goes to the node's keyboard FIFO
// (run/node<N>.keys) as the terminal sends it, so function and ALT keys arrive as they would at
// the node's own terminal. Ctrl-] leaves the viewer; the node goes on. Waits in poll() on the
// keyboard and an inotify watch of the run folder: nothing runs while nothing happens.
#include "board/board_file.h"

namespace zq::board {

inline constexpr unsigned char kLeaveViewerKey = 0x1D;   // Ctrl-]

// Runs the viewer until the sysop leaves it; the exit status for zqboard.
int watch_node(const Board& board, int node_number);

}  // namespace zq::board
