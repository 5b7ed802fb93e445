#pragma once
// Marks the run of one exchange in the transfer state.
#include "transfer/transfer_context.h"

namespace zq::transfer {

// One exchange's mark on the transfer state: transfer_active is on while the run lives, and on
// every way out the outcome and its times are set, so no early return leaves them half done.
class TransferRun {
public:
    enum class Start {
        Now,           // the time counts from the call
        AtFirstBlock,  // from begin(): waiting for the other side is not transfer time
    };
    enum class FailedTimes { Kept, Cleared };

    TransferRun(TransferContext& context, Start start, FailedTimes failed_times = FailedTimes::Kept);
    ~TransferRun();
    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;

    // Data started to move: takes the start time unless there is one.
    void begin();
    bool begun() const { return state_.transfer_start_time != 0; }
    // The outcome the run ends with, unless finish() came first.
    void set_ok(bool ok) { ok_ = ok; }
    bool ok() const { return ok_; }
    // Sets the outcome and takes the end time now, for a protocol whose closing exchange (a final
    // EOT, a quiet wait) is not transfer time; the transfer stays active until the run ends.
    void finish(bool ok);

private:
    TransferState& state_;
    platform::Clock& clock_;
    FailedTimes failed_times_;
    bool ok_ = false;
    bool finished_ = false;
};

}  // namespace zq::transfer
