#pragma once
// What a transfer leaves for the upload and download flows and the status window: the open file,
// the chosen Xmodem mode and the outcome with its times.
#include <cstdint>

namespace zq::transfer {

struct TransferState {
    int transfer_file = -1;                // opened by the caller, closed (and set -1) by the protocol
    bool crc_mode = false;                 // CRC-16 instead of the 8-bit checksum
    bool one_k_mode = false;               // 1024-byte blocks
    bool transfer_active = false;          // on while an exchange runs: no sysop hot keys meanwhile
    bool transfer_ok = false;              // the outcome, set at the end
    std::uint32_t transfer_start_time = 0; // local-epoch seconds
    std::uint32_t transfer_end_time = 0;
    std::uint32_t transfer_seconds = 0;    // end minus start, at least 1 after a success
};

// End time and elapsed seconds. A success within one second counts as 1 second: callers divide
// by it for the rate, and read 0 as "nothing happened".
void finish_transfer_times(TransferState& state, std::int64_t now_seconds, bool success);

}  // namespace zq::transfer
