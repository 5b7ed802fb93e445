#pragma once
// What zqboard does when a node ends, by the way it ended (the exit codes of node/exit_code.h):
//
//   0, 98         start it again at once (a normal end, the daily automatic exit)
//   99            leave it stopped (the sysop shut it down)
//   101 and up    run the exit-mode door the code names, then start the node again
//   anything else start it again after a pause that doubles with each fault in a row
//                 (1 s, 2 s, 4 s ... at most 60 s), and log it; a signal counts as a fault
//
// A node that ran for a minute or more before its fault starts again after the shortest pause.
#include <chrono>

namespace zq::board {

enum class AfterExit { Restart, Stop, RunDoor, RestartAfterPause };

struct NodeEnd {
    bool signalled = false;  // killed by a signal rather than exiting
    int code = 0;            // the exit status, or the signal's number
};

struct RestartDecision {
    AfterExit action = AfterExit::Restart;
    std::chrono::milliseconds pause{0};
};

class RestartPolicy {
public:
    static constexpr std::chrono::milliseconds kFirstPause{1000};
    static constexpr std::chrono::milliseconds kLongestPause{60000};
    static constexpr std::chrono::milliseconds kHealthyRun{60000};

    // ran: how long the node ran before it ended.
    RestartDecision decide(NodeEnd end, std::chrono::milliseconds ran);

private:
    std::chrono::milliseconds next_pause_ = kFirstPause;
};

}  // namespace zq::board
