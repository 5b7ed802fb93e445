#include "transfer/status_display.h"

#include "console/transfer_window.h"
#include "node/node.h"

namespace zq::transfer {

void StatusDisplay::show(std::string_view status, bool error, std::uint16_t block_size, std::uint32_t block) {
    if (trace && error) trace(status);
    std::int64_t now = node_.clock.monotonic_ms();
    console::TransferWindow& window = node_.console.transfer;
    if (!error && now - last_draw_ms_ < kRedrawMs) {
        window.xfer_block = block;
        window.xfer_block_size = block_size;
        return;
    }
    last_draw_ms_ = now;
    auto attribute = static_cast<std::uint8_t>(node_.config.local_status_colour >> 8);
    console::xfer_window_update(node_.screen, window, error, status, block_size, block, attribute,
                                node_.clock.local_seconds());
}

void StatusDisplay::message(std::string_view text) {
    if (trace) trace(text);
}

}  // namespace zq::transfer
