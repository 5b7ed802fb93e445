#pragma once
// What every protocol entry point works with: the node (line, clock, window), the shared transfer
// state, the progress display and the sysop's abort key.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "transfer/status_display.h"
#include "transfer/transfer_state.h"

namespace zq {
struct Node;
}

namespace zq::transfer {

struct TransferContext {
    Node& node;
    TransferState& state;
    StatusDisplay& display;
    // True when the sysop asked to abort (ESC at the console); empty means never.
    std::function<bool()> local_abort;
    // The received file's path, removed after a failed receive; empty leaves that to the caller.
    std::filesystem::path receive_path;

    bool abort_requested() const { return local_abort && local_abort(); }
};

}  // namespace zq::transfer
