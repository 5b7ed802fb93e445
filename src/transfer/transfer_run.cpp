/*
 * Keeps the transfer state consistent over one exchange: the constructor resets it, begin() stamps
 * the start, and finish() settles outcome and times once.
 */
#include "transfer/transfer_run.h"

#include "platform/clock.h"

namespace zq::transfer {

TransferRun::TransferRun(TransferContext& context, Start start, FailedTimes failed_times)
    : state_(context.state), clock_(context.clock()), failed_times_(failed_times) {
    state_.transfer_active = true;
    state_.transfer_ok = false;
    state_.transfer_start_time = 0;
    state_.transfer_end_time = 0;
    state_.transfer_seconds = 0;
    if (start == Start::Now) begin();
}

void TransferRun::begin() {
    if (state_.transfer_start_time == 0) state_.transfer_start_time = static_cast<std::uint32_t>(clock_.local_seconds());
}

void TransferRun::finish(bool ok) {
    if (finished_) return;
    finished_ = true;
    ok_ = ok;
    // A failure before begin() has no times to keep, so they are zeroed even under Kept.
    if (ok || (begun() && failed_times_ == FailedTimes::Kept)) {
        finish_transfer_times(state_, clock_.local_seconds(), ok);
    } else {
        state_.transfer_start_time = 0;
        state_.transfer_end_time = 0;
        state_.transfer_seconds = 0;
    }
    state_.transfer_ok = ok;
}

TransferRun::~TransferRun() {
    // Has no effect after an explicit finish(); otherwise ok_ decides, which is false until
    // set_ok().
    finish(ok_);
    state_.transfer_active = false;
}

}  // namespace zq::transfer
