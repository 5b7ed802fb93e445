/*
 * Derives the elapsed time of a transfer; without a start stamp the end time serves as both,
 * giving 0 seconds, or 1 after a success.
 */
#include "transfer/transfer_state.h"

namespace zq::transfer {

void finish_transfer_times(TransferState& state, std::int64_t now_seconds, bool success) {
    state.transfer_end_time = static_cast<std::uint32_t>(now_seconds);
    if (state.transfer_start_time == 0) state.transfer_start_time = state.transfer_end_time;
    state.transfer_seconds = state.transfer_end_time - state.transfer_start_time;
    if (success && state.transfer_seconds == 0) state.transfer_seconds = 1;
}

}  // namespace zq::transfer
