#pragma once
// The transfer status window: what every built-in protocol reports while a file moves, and the
// screen rectangle the window covers, kept to be put back when the batch ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::platform {
class ScreenBuffer;
}

namespace zq::console {

struct TransferWindow {
    static constexpr std::size_t kSaveBytes = 2000;

    std::string xfer_protocol;                    // "Xmodem", "1K-Xmodem", ... (13 shown)
    std::uint8_t xfer_direction = 0;              // 1 = upload, else download
    std::string xfer_filename;                    // 8.3 name (13 shown)
    std::string xfer_caller_program = "Unknown";  // the remote program, once a protocol learns it (14 shown)
    std::uint16_t xfer_files_total = 0;           // files requested in this batch
    std::uint16_t xfer_file_index = 0;            // current file of the batch, from 1
    std::uint16_t xfer_block_size = 0;            // bytes per block
    std::uint32_t xfer_blocks_total = 0;          // blocks in the file, 0 = unknown
    std::uint32_t xfer_block = 0;                 // current block
    std::uint16_t xfer_errors = 0;
    std::string xfer_status;                      // last status text (9 shown)
    std::int32_t xfer_estimate = -1;              // estimated seconds for the file, negative = unknown
    std::int64_t xfer_start = 0;                  // start time of the file in seconds, 0 = not started

    // The cells under the window (columns 3-78, rows 1-11 counted from 1); allocated on the
    // first open, freed by the close.
    std::vector<std::uint8_t> save_buffer;
    bool screen_saved = false;
};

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
