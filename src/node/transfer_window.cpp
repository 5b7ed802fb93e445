/*
 * Draws the file transfer window over the top rows of the local screen and keeps its figures
 * current. Opening saves the screen beneath and draws the frame for the first file of a batch;
 * later files reuse that frame and only get fresh values. Updates store the new figures in the
 * shared window state and then print them, so they belong between an open and the close. Closing
 * puts the saved screen back and resets the state for the next batch.
 */
#include "node/transfer_window.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "node/screen_windows.h"
#include "platform/screen_buffer.h"

namespace zq::console {

namespace {

// Where the window sits: the frame from column 3 of rows 0-10; the save rectangle (counted
// from 1) covers it with a column to spare on each side.
constexpr int kFrameColumn = 3;
// This is 76 columns by 11 rows at two bytes a cell, so the save buffer needs 1672 bytes; with
// less, nothing is saved. Open and close must use the same rectangle.
constexpr int kSaveLeft = 3, kSaveTop = 1, kSaveRight = 78, kSaveBottom = 11;
// Each label row has to be this wide, or the right border of its row moves out of line.
constexpr int kInnerWidth = 71;

constexpr std::uint8_t kTopLeft = 0xC9, kHorizontal = 0xCD, kTopRight = 0xBB;
constexpr std::uint8_t kVertical = 0xBA, kBottomLeft = 0xC8, kBottomRight = 0xBC;

constexpr std::array<const char*, 7> kLabelRows{
    "   Protocol:                         Caller Program:                   ",
    "   FileName:                         Total Files Requested:            ",
    "   Block Size:                       Current File Processed:           ",
    "   Total Blocks:                     Estimated File Time:              ",
    "   Current Block:                    File Elapsed Time:                ",
    "   Error Count:                      File Time Remaining:              ",
    "   Status:                           Average CPS:                      ",
};

// The longest time text that still ends inside the frame (its column 63 to 74).
constexpr std::int64_t kLongestShownSeconds = 999999LL * 3600 + 59 * 60 + 59;

// Bit 3 is the intensity bit of a text attribute, so values stand out from their labels: 0x07
// becomes 0x0F.
std::uint8_t bright(std::uint8_t attribute) { return static_cast<std::uint8_t>(attribute | 0x08); }

struct Writer {
    platform::ScreenBuffer& screen;
    std::uint8_t attribute;

    template <class... Values>
    void operator()(int row, int column, const char* format, Values... values) const {
        // Longer results are cut to 63 characters. Finished strings go through text() instead,
        // where a percent sign has no special meaning.
        char text[64];
        std::snprintf(text, sizeof text, format, values...);
        screen_write(screen, row, column, text, attribute);
    }
    void text(int row, int column, std::string_view text) const { screen_write(screen, row, column, text, attribute); }
};

std::string frame_row(std::uint8_t left, std::string_view inner, std::uint8_t right) {
    std::string row;
    row.push_back(static_cast<char>(left));
    row.append(inner);
    row.push_back(static_cast<char>(right));
    return row;
}

void draw_frame(platform::ScreenBuffer& screen, std::uint8_t attribute) {
    std::string line(kInnerWidth, static_cast<char>(kHorizontal));
    std::string blank(kInnerWidth, ' ');
    screen_write(screen, 0, kFrameColumn, frame_row(kTopLeft, line, kTopRight), attribute);
    screen_write(screen, 1, kFrameColumn, frame_row(kVertical, blank, kVertical), attribute);
    for (std::size_t i = 0; i < kLabelRows.size(); ++i) {
        screen_write(screen, 2 + static_cast<int>(i), kFrameColumn, frame_row(kVertical, kLabelRows[i], kVertical),
                     attribute);
    }
    screen_write(screen, 9, kFrameColumn, frame_row(kVertical, blank, kVertical), attribute);
    screen_write(screen, 10, kFrameColumn, frame_row(kBottomLeft, line, kBottomRight), attribute);
}

// A total of 0 means the number of blocks is not known; the question marks fill the same four
// columns as a number.
void show_total_blocks(const Writer& value, const TransferWindow& window) {
    if (window.xfer_blocks_total == 0) {
        value.text(5, 29, "????");
    } else {
        value(5, 29, "%4lu", static_cast<unsigned long>(window.xfer_blocks_total));
    }
}

}  // namespace

// Negative times show as 00:00:00. For 3725 seconds the parts are 1 hour, 62 % 60 = 2 minutes and
// 5 seconds, giving "01:02:05".
std::string xfer_time_text(std::int64_t seconds) {
    seconds = std::clamp<std::int64_t>(seconds, 0, kLongestShownSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(seconds / 3600),
                  static_cast<long>(seconds / 60 % 60), static_cast<long>(seconds % 60));
    return text;
}

void xfer_window_open(platform::ScreenBuffer& screen, TransferWindow& window, std::uint8_t attribute) {
    if (window.save_buffer.empty()) window.save_buffer.assign(TransferWindow::kSaveBytes, 0);
    if (window.xfer_file_index == 1) {
        // A second open for the first file must not save the window itself as the screen under it.
        if (!window.screen_saved) {
            // The result is kept because a refused save leaves nothing valid in the buffer, and
            // closing must then not restore it.
            window.screen_saved = screen_rect(screen, kSaveLeft, kSaveTop, kSaveRight, kSaveBottom,
                                              window.save_buffer, RectCopy::Save);
        }
        draw_frame(screen, attribute);
    }
    // The counters start again for each file, while the start time and the estimate are left as
    // the caller set them.
    window.xfer_errors = 0;
    window.xfer_block = 0;
    window.xfer_status = "Start";

    Writer value{screen, bright(attribute)};
    std::string_view direction = window.xfer_direction == 1 ? "Upload" : "Download";
    // Centred on 80 columns: "Upload" starts at 37 and "Download" at 36.
    value.text(1, (80 - static_cast<int>(direction.size())) / 2, direction);
    // The names come from callers and peers: cut to their fields so they never run over the frame.
    value(2, 20, "%13.13s", window.xfer_protocol.c_str());
    value(2, 57, "%14.14s", window.xfer_caller_program.c_str());
    value(3, 20, "%13.13s", window.xfer_filename.c_str());
    value(3, 66, "%5u", static_cast<unsigned>(window.xfer_files_total));
    value(4, 29, "%4u", static_cast<unsigned>(window.xfer_block_size));
    value(4, 66, "%5u", static_cast<unsigned>(window.xfer_file_index));
    show_total_blocks(value, window);
    value.text(5, 63, xfer_time_text(window.xfer_estimate));
    value(6, 29, "%4lu", static_cast<unsigned long>(window.xfer_block));
    value.text(6, 63, xfer_time_text(0));
    value.text(7, 63, xfer_time_text(0));
    value(7, 29, "%4u", static_cast<unsigned>(window.xfer_errors));
    value(8, 24, "%9.9s", window.xfer_status.c_str());
    value.text(8, 66, "  ???");
}

void xfer_window_update(platform::ScreenBuffer& screen, TransferWindow& window, bool error,
                        std::string_view status, std::uint16_t block_size, std::uint32_t block,
                        std::uint8_t attribute, std::int64_t now_seconds) {
    window.xfer_block = block;
    window.xfer_block_size = block_size;
    // The count stops at 65535 instead of wrapping round to 0.
    if (error && window.xfer_errors < UINT16_MAX) ++window.xfer_errors;
    window.xfer_status = std::string(status.substr(0, 9));

    Writer value{screen, bright(attribute)};
    value(2, 57, "%14.14s", window.xfer_caller_program.c_str());
    value(7, 29, "%4u", static_cast<unsigned>(window.xfer_errors));
    value(8, 24, "%9.9s", window.xfer_status.c_str());
    show_total_blocks(value, window);
    value(6, 29, "%4lu", static_cast<unsigned long>(window.xfer_block));
    value(4, 29, "%4u", static_cast<unsigned>(window.xfer_block_size));
    value(4, 66, "%5u", static_cast<unsigned>(window.xfer_file_index));
    // A negative estimate leaves the time already on the screen.
    if (window.xfer_estimate >= 0) value.text(5, 63, xfer_time_text(window.xfer_estimate));

    std::int64_t elapsed = now_seconds - window.xfer_start;
    // A start time of 0 means the clock is not running. This also keeps the division below from
    // dividing by zero when an update comes within the first second.
    if (elapsed <= 0 || window.xfer_start == 0) return;
    value.text(6, 63, xfer_time_text(elapsed));
    // 64-bit: block x block size passes 2^31 on files over 2 GB.
    std::int64_t rate = static_cast<std::int64_t>(window.xfer_block) * window.xfer_block_size / elapsed;
    // Once the elapsed time reaches the estimate, the last remaining time shown stays in place.
    std::int64_t remaining = static_cast<std::int64_t>(window.xfer_estimate) - elapsed;
    if (remaining > 0) value.text(7, 63, xfer_time_text(remaining));
    if (rate > 0) {
        char text[32];
        // The number is padded with zeros to five digits, then the leading ones become blanks: 30
        // blocks of 1024 bytes in 16 seconds give 1920, "01920" and finally " 1920". The loop
        // stops before the last digit.
        std::snprintf(text, sizeof text, "%5.5ld", static_cast<long>(rate));
        for (char* digit = text; *digit == '0' && digit[1] != '\0'; ++digit) *digit = ' ';
        value.text(8, 66, text);
    }
}

void xfer_window_close(platform::ScreenBuffer& screen, TransferWindow& window) {
    // An empty buffer means no window is open, so a second close does nothing.
    if (window.save_buffer.empty()) return;
    // Only what was saved is put back: a batch that never showed a first file saved nothing.
    if (window.screen_saved) {
        screen_rect(screen, kSaveLeft, kSaveTop, kSaveRight, kSaveBottom, window.save_buffer, RectCopy::Restore);
    }
    window.save_buffer.clear();
    window.save_buffer.shrink_to_fit();
    // Without this reset the next batch would skip its save and later restore from a buffer
    // holding only zeros.
    window.screen_saved = false;
}

}  // namespace zq::console
