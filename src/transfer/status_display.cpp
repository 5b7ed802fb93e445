/*
 * Feeds transfer progress to the console window. bind() keeps pointers to the objects the link
 * refers to, so those must outlive the display, while the link itself need not.
 */
#include "transfer/status_display.h"

#include "node/transfer_window.h"
#include "platform/clock.h"

namespace zq::transfer {

void StatusDisplay::bind(const TransferLink& link) {
    clock_ = &link.clock;
    window_ = &link.window;
    screen_ = &link.screen;
    attribute_ = link.window_attribute;
}

void StatusDisplay::show(std::string_view status, bool error, std::uint16_t block_size, std::uint32_t block) {
    if (trace && error) trace(status);
    if (window_ == nullptr) return;
    std::int64_t now = clock_->monotonic_ms();
    // With a draw at 1000 ms, a call at 1200 only stores the block numbers and one at 1250
    // redraws.
    if (!error && now - last_draw_ms_ < kRedrawMs) {
        window_->xfer_block = block;
        window_->xfer_block_size = block_size;
        return;
    }
    last_draw_ms_ = now;
    console::xfer_window_update(*screen_, *window_, error, status, block_size, block, attribute_, clock_->local_seconds());
}

void StatusDisplay::message(std::string_view text) {
    if (trace) trace(text);
}

}  // namespace zq::transfer
