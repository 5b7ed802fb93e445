#pragma once
// Drawing the transfer status window (its state is console::TransferWindow).
#include <cstdint>
#include <string>
#include <string_view>

#include "node/console_state.h"

namespace zq::platform {
class ScreenBuffer;
}

namespace zq::console {

// Opens (first file of a batch: saves the screen under it and draws the frame) or refreshes the
// window for the next file, and shows every value. Labels and frame use the attribute; values
// the attribute with its bright bit.
void xfer_window_open(platform::ScreenBuffer& screen, TransferWindow& window, std::uint8_t attribute);
// Records the protocol's progress and shows it; now_seconds is the current time on the same
// clock as xfer_start.
void xfer_window_update(platform::ScreenBuffer& screen, TransferWindow& window, bool error,
                        std::string_view status, std::uint16_t block_size, std::uint32_t block,
                        std::uint8_t attribute, std::int64_t now_seconds);
// Puts back what the window covered and frees the save buffer.
void xfer_window_close(platform::ScreenBuffer& screen, TransferWindow& window);

// "HH:MM:SS" for a number of seconds (negative shows as 0).
std::string xfer_time_text(std::int64_t seconds);

}  // namespace zq::console
