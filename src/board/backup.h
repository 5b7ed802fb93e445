#pragma once
// `zqboard backup DIR`: a copy of a board's files that nodes may be using. Each file is opened
// with the sharing mode that keeps writers out (deny-write), waiting a while for a node that has
// it, and copied; a file that changed while it was copied is copied again. The board's folder
// goes to DIR as it is (without run/ and without DIR itself); a drive folder outside it goes to
// DIR/drive_<x>/. Files the nodes replace by rename are always seen whole.
#include <filesystem>

#include "board/board_file.h"

namespace zq::board {

// 0 when every file was copied; 1 when some could not be (each is named on stderr).
int backup_board(const Board& board, const std::filesystem::path& destination);

}  // namespace zq::board
