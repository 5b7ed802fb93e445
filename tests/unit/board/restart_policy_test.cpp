#include <gtest/gtest.h>

#include "board/restart_policy.h"

namespace zq::board {
namespace {

using std::chrono::milliseconds;

TEST(RestartPolicy, EachWayOfEndingHasItsAction) {
    struct Step {
        NodeEnd end;
        milliseconds ran;
        AfterExit action;
        milliseconds pause;
    };
    const milliseconds brief{500};
    const Step steps[] = {
        {{false, 0}, brief, AfterExit::Restart, milliseconds(0)},
        {{false, 98}, brief, AfterExit::Restart, milliseconds(0)},
        {{false, 99}, brief, AfterExit::Stop, milliseconds(0)},
        {{false, 141}, brief, AfterExit::RunDoor, milliseconds(0)},
        {{false, 255}, brief, AfterExit::RunDoor, milliseconds(0)},
        // Faults in a row wait longer each time, up to a minute.
        {{false, 1}, brief, AfterExit::RestartAfterPause, milliseconds(1000)},
        {{true, 9}, brief, AfterExit::RestartAfterPause, milliseconds(2000)},
        {{false, 97}, brief, AfterExit::RestartAfterPause, milliseconds(4000)},
        {{false, 100}, brief, AfterExit::RestartAfterPause, milliseconds(8000)},
        {{false, 3}, brief, AfterExit::RestartAfterPause, milliseconds(16000)},
        {{false, 3}, brief, AfterExit::RestartAfterPause, milliseconds(32000)},
        {{false, 3}, brief, AfterExit::RestartAfterPause, milliseconds(60000)},
        {{false, 3}, brief, AfterExit::RestartAfterPause, milliseconds(60000)},
        // A node that ran well for a while starts over from the shortest pause...
        {{true, 11}, milliseconds(60000), AfterExit::RestartAfterPause, milliseconds(1000)},
        {{true, 11}, brief, AfterExit::RestartAfterPause, milliseconds(2000)},
        // ...and so does one that ended normally.
        {{false, 0}, brief, AfterExit::Restart, milliseconds(0)},
        {{true, 15}, brief, AfterExit::RestartAfterPause, milliseconds(1000)},
        // A signal numbered like a planned exit is still a fault.
        {{true, 99 - 90}, brief, AfterExit::RestartAfterPause, milliseconds(2000)},
    };
    RestartPolicy policy;
    int index = 0;
    for (const Step& step : steps) {
        RestartDecision decision = policy.decide(step.end, step.ran);
        EXPECT_EQ(decision.action, step.action) << "step " << index;
        EXPECT_EQ(decision.pause, step.pause) << "step " << index;
        ++index;
    }
}

}  // namespace
}  // namespace zq::board
