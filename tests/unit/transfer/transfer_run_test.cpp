/*
 * Checks what a TransferRun leaves in the shared transfer state when it goes out of scope. Each
 * row starts a run in an inner block, moves the bench clock on by 5 seconds, reports success or
 * nothing, and reads the state after the block, because the destructor ends the run.
 */
#include "transfer/transfer_run.h"

#include <gtest/gtest.h>

#include "peer_line.h"

namespace zq::transfer {
namespace {

using testing::TransferBench;

TEST(TransferRun, SetsTheStateOnEveryWayOut) {
    struct Case {
        const char* name;
        TransferRun::Start start;
        TransferRun::FailedTimes failed_times;
        bool begins;
        bool ok;
        std::uint32_t seconds;  // expected; the run lasts 5 s, a run that never began has no times
        bool has_times;
    };
    const Case cases[] = {
        {"success counted from the call", TransferRun::Start::Now, TransferRun::FailedTimes::Kept, false, true, 5, true},
        {"failure keeps its time", TransferRun::Start::Now, TransferRun::FailedTimes::Kept, false, false, 5, true},
        {"failure before the first block", TransferRun::Start::AtFirstBlock, TransferRun::FailedTimes::Kept, false,
         false, 0, false},
        {"failure whose times are cleared", TransferRun::Start::AtFirstBlock, TransferRun::FailedTimes::Cleared, true,
         false, 0, false},
        {"success with no block still lasts a second", TransferRun::Start::AtFirstBlock,
         TransferRun::FailedTimes::Kept, false, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferBench bench;
        // Starts as the opposite of the expected result, and the end time starts as a stale 123,
        // so values left untouched cannot pass.
        bench.state.transfer_ok = !c.ok;
        bench.state.transfer_end_time = 123;
        {
            TransferRun run(bench.context, c.start, c.failed_times);
            EXPECT_TRUE(bench.state.transfer_active);
            EXPECT_FALSE(bench.state.transfer_ok);
            // Stands for the first block's arrival, from which an AtFirstBlock run counts its
            // time.
            if (c.begins) run.begin();
            bench.node.clock.advance_ms(5000);
            if (c.ok) {
                if (!c.begins && c.start == TransferRun::Start::AtFirstBlock) {
                    run.finish(true);  // taken at once: the closing exchange after it is not counted
                    bench.node.clock.advance_ms(3000);
                } else {
                    run.set_ok(true);
                }
            }
        }
        EXPECT_FALSE(bench.state.transfer_active);
        EXPECT_EQ(bench.state.transfer_ok, c.ok);
        // In the last row nothing began, so the measured time would be 0, and a success is raised
        // to 1 second.
        EXPECT_EQ(bench.state.transfer_seconds, c.seconds);
        EXPECT_EQ(bench.state.transfer_end_time != 0, c.has_times);
    }
}

}  // namespace
}  // namespace zq::transfer
