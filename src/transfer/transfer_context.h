#pragma once
// What every protocol entry point works with: the link to the caller's line, clock and window, the
// shared transfer state, the progress display and the sysop's abort key.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "node/transfer_window.h"
#include "transfer/status_display.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_state.h"

namespace zq::transfer {

class TransferContext {
public:
    // The display is bound to the link's window and screen for as long as the context is used.
    TransferContext(TransferLink link_, TransferState& state_, StatusDisplay& display_,
                    std::function<bool()> local_abort_ = {}, std::filesystem::path receive_path_ = {})
        : link(std::move(link_)), state(state_), display(display_), local_abort(std::move(local_abort_)),
          receive_path(std::move(receive_path_)) {
        display.bind(link);
    }

    TransferLink link;
    TransferState& state;
    StatusDisplay& display;
    // True when the sysop asked to abort (ESC at the console); empty means never.
    std::function<bool()> local_abort;
    // The received file's path, removed after a failed receive; empty leaves that to the caller.
    std::filesystem::path receive_path;

    bool abort_requested() const { return local_abort && local_abort(); }
    platform::Clock& clock() const { return link.clock; }
    console::TransferWindow& window() const { return link.window; }
};

}  // namespace zq::transfer
