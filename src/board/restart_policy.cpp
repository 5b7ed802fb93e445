/*
 * Turns the way a node ended into what happens next; between calls it keeps just the pause the
 * next fault will cost.
 */
#include "board/restart_policy.h"

#include <algorithm>

#include "node/exit_code.h"

namespace zq::board {

RestartDecision RestartPolicy::decide(NodeEnd end, std::chrono::milliseconds ran) {
    if (!end.signalled) {
        if (end.code == exit_status(ExitCode::Normal) || end.code == exit_status(ExitCode::AutoExit)) {
            next_pause_ = kFirstPause;
            return {AfterExit::Restart, {}};
        }
        if (end.code == exit_status(ExitCode::Shutdown)) return {AfterExit::Stop, {}};
        if (end.code >= exit_status(ExitCode::FirstDoor)) {
            next_pause_ = kFirstPause;
            return {AfterExit::RunDoor, {}};
        }
    }
    if (ran >= kHealthyRun) next_pause_ = kFirstPause;
    const auto pause = next_pause_;
    // Stored for the next fault: 1, 2, 4, 8, 16, 32 s, then 64 is cut to 60.
    next_pause_ = std::min(next_pause_ * 2, kLongestPause);
    return {AfterExit::RestartAfterPause, pause};
}

}  // namespace zq::board
