/*
 * Checks the file transfer window from opening through progress updates to closing. One
 * TransferWindow carries the state of a whole batch: opening on the first file saves the screen
 * beneath, updates redraw the values and add to the error count, and closing puts the saved screen
 * back. The tests start from first_download() and read text and attributes back out of the screen
 * buffer.
 */
#include "node/transfer_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_buffer.h"
#include "text_matchers.h"

namespace zq::console {
namespace {

using zq::testing::screen_text;
using zq::testing::screen_attribute;
using platform::ScreenBuffer;

constexpr std::uint8_t kAttribute = 0x1E & ~0x08;   // labels: bright bit clear
// 0x1E without bit 0x08 is 0x16 for the labels; setting the bit again gives 0x1E for the values.
constexpr std::uint8_t kBright = kAttribute | 0x08;

// Copies characters and attributes alike, so later drawing cannot change what was captured.
std::vector<std::uint8_t> snapshot(const ScreenBuffer& screen) { return {screen.bytes().begin(), screen.bytes().end()}; }

TransferWindow first_download() {
    TransferWindow window;
    window.xfer_protocol = "Xmodem/CRC";
    window.xfer_direction = 0;
    window.xfer_filename = "GAMES.ZIP";
    window.xfer_files_total = 2;
    window.xfer_file_index = 1;
    window.xfer_block_size = 128;
    window.xfer_blocks_total = 0;
    window.xfer_estimate = 3725;
    return window;
}

TEST(TransferWindow, TimesAreHoursMinutesSeconds) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // 3725 = 1 x 3600 + 2 x 60 + 5. A negative time is shown as zero, and the hours may grow past
    // two digits: 360000 / 3600 = 100.
    const std::vector<Case> cases{
        {3725, "01:02:05"}, {0, "00:00:00"}, {59, "00:00:59"}, {-40, "00:00:00"}, {360000, "100:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(xfer_time_text(c.seconds), c.text) << c.seconds;
    // The time fields start at column 63, so twelve characters end at column 74, just before the
    // frame at 75.
    EXPECT_LE(xfer_time_text(INT64_MAX).size(), 12u);   // still ends inside the frame
}

TEST(TransferWindow, OpenDrawsFrameLabelsAndValues) {
    ScreenBuffer screen;
    TransferWindow window = first_download();
    xfer_window_open(screen, window, kAttribute);

    // The frame in code page 437 box characters, columns 3-75 of rows 0-10.
    EXPECT_EQ(screen_text(screen, 0, 3, 3), "\xC9\xCD\xCD");
    EXPECT_EQ(screen_text(screen, 0, 75, 1), "\xBB");
    EXPECT_EQ(screen_text(screen, 5, 3, 1), "\xBA");
    EXPECT_EQ(screen_text(screen, 5, 75, 1), "\xBA");
    EXPECT_EQ(screen_text(screen, 10, 3, 1), "\xC8");
    EXPECT_EQ(screen_text(screen, 10, 75, 1), "\xBC");
    EXPECT_EQ(screen_text(screen, 0, 2, 1), " ");
    EXPECT_EQ(screen_text(screen, 11, 3, 1), " ");

    struct Shown {
        int row, column;
        std::string text;
        int attribute;
    };
    // Values are aligned to the right in fixed fields: "Xmodem/CRC" has 10 characters and gets 3
    // spaces in front to fill 13. Rows and columns count from 0.
    const std::vector<Shown> shown{
        {2, 7, "Protocol:", kAttribute},
        {8, 41, "Average CPS:", kAttribute},
        {1, 36, "Download", kBright},
        {2, 20, "   Xmodem/CRC", kBright},
        {2, 57, "       Unknown", kBright},
        {3, 20, "    GAMES.ZIP", kBright},
        {3, 66, "    2", kBright},
        {4, 29, " 128", kBright},
        {4, 66, "    1", kBright},
        {5, 29, "????", kBright},
        {5, 63, "01:02:05", kBright},
        {6, 29, "   0", kBright},
        {6, 63, "00:00:00", kBright},
        {7, 29, "   0", kBright},
        {7, 63, "00:00:00", kBright},
        {8, 24, "    Start", kBright},
        {8, 66, "  ???", kBright},
    };
    for (const Shown& s : shown) {
        EXPECT_EQ(screen_text(screen, s.row, s.column, static_cast<int>(s.text.size())), s.text) << s.text;
        // Looks at the last cell, because the first cell of a value may be only padding.
        EXPECT_EQ(screen_attribute(screen, s.row, s.column + static_cast<int>(s.text.size()) - 1), s.attribute) << s.text;
    }
    EXPECT_EQ(window.xfer_status, "Start");
}

TEST(TransferWindow, UpdateShowsProgressRateAndTimeLeft) {
    ScreenBuffer screen;
    TransferWindow window = first_download();
    window.xfer_blocks_total = 200;
    xfer_window_open(screen, window, kAttribute);
    // Elapsed time is the last argument of an update minus this start, so 1010 shows as 00:00:10.
    window.xfer_start = 1000;

    // No time has passed: the rate stays unknown.
    xfer_window_update(screen, window, false, "Sending", 1024, 0, kAttribute, 1000);
    EXPECT_EQ(screen_text(screen, 8, 66, 5), "  ???");

    // Block 0 after some seconds is a rate of 0: still unknown.
    xfer_window_update(screen, window, true, "Retry", 1024, 0, kAttribute, 1005);
    EXPECT_EQ(screen_text(screen, 8, 66, 5), "  ???");
    // An update flagged as an error adds one to the count, even while the block number is still 0.
    EXPECT_EQ(screen_text(screen, 7, 29, 4), "   1");

    xfer_window_update(screen, window, true, "Data block long", 1024, 10, kAttribute, 1010);
    EXPECT_EQ(window.xfer_errors, 2);
    EXPECT_EQ(screen_text(screen, 7, 29, 4), "   2");
    EXPECT_EQ(screen_text(screen, 8, 24, 9), "Data bloc");   // the status field is nine wide
    EXPECT_EQ(screen_text(screen, 5, 29, 4), " 200");
    EXPECT_EQ(screen_text(screen, 6, 29, 4), "  10");
    EXPECT_EQ(screen_text(screen, 4, 29, 4), "1024");
    EXPECT_EQ(screen_text(screen, 6, 63, 8), "00:00:10");
    // The time left is the estimate minus the elapsed time: 3725 - 10 = 3715 seconds.
    EXPECT_EQ(screen_text(screen, 7, 63, 8), "01:01:55");
    EXPECT_EQ(screen_text(screen, 8, 66, 5), " 1024");   // 10 x 1024 bytes in 10 seconds
    EXPECT_EQ(screen_attribute(screen, 8, 70), kBright);

    // A rate above 2^31 bytes' worth of blocks does not overflow.
    window.xfer_estimate = -1;
    xfer_window_update(screen, window, false, "Data", 8192, 3'000'000, kAttribute, 1100);
    // 3,000,000 blocks x 8192 bytes / 100 seconds = 245,760,000, a product too large for 32 bits.
    // Its nine digits fill columns 66 to 74, and the tenth character read is the frame itself.
    EXPECT_EQ(screen_text(screen, 8, 66, 10), "245760000\xBA");
    EXPECT_EQ(screen_text(screen, 5, 63, 8), "01:02:05");   // an unknown estimate leaves the last one
    EXPECT_EQ(screen_text(screen, 7, 63, 8), "01:01:55");   // nor is a time left shown
}

TEST(TransferWindow, CloseRestoresTheScreenOfTheWholeBatch) {
    ScreenBuffer screen;
    // Each row gets its own letter, 'A' to 'Y', so a restore that is shifted by a row or
    // incomplete does not compare equal.
    for (int row = 0; row < 25; ++row) screen.write_text(row, 0, std::string(80, static_cast<char>('A' + row)), 0x07);
    const auto before = snapshot(screen);

    TransferWindow window = first_download();
    xfer_window_open(screen, window, kAttribute);
    // This open must not save again: the screen now holds the window, and closing would then bring
    // back the window instead of the rows of letters.
    xfer_window_open(screen, window, kAttribute);   // opened again for the same first file
    window.xfer_file_index = 2;
    window.xfer_filename = "NEXT.TXT";
    // The second file redraws the window with its own name but keeps the screen saved by the
    // first.
    xfer_window_open(screen, window, kAttribute);
    EXPECT_EQ(screen_text(screen, 3, 20, 13), "     NEXT.TXT");
    EXPECT_EQ(screen_text(screen, 0, 3, 1), "\xC9");
    xfer_window_close(screen, window);
    EXPECT_EQ(snapshot(screen), before);
    EXPECT_TRUE(window.save_buffer.empty());

    // A batch whose first open was not its first file saved nothing, and puts nothing back.
    TransferWindow late = first_download();
    late.xfer_file_index = 3;
    xfer_window_open(screen, late, kAttribute);
    const auto drawn = snapshot(screen);
    xfer_window_close(screen, late);
    EXPECT_EQ(snapshot(screen), drawn);
}

TEST(TransferWindow, LongNamesStayInsideTheFrame) {
    ScreenBuffer screen;
    TransferWindow window = first_download();
    window.xfer_filename = "AVERYLONGNAMEFROMAPEER.EXE";
    window.xfer_caller_program = "SomeTerminalProgramWithALongName";
    window.xfer_protocol = "Zmodem-with-extras";
    xfer_window_open(screen, window, kAttribute);
    // The name is cut to the 13 cells of its field, and the cell after it stays blank.
    EXPECT_EQ(screen_text(screen, 3, 20, 14), "AVERYLONGNAME ");
    // This field holds 14 characters, columns 57 to 70, so the frame on the right is not reached.
    EXPECT_EQ(screen_text(screen, 2, 57, 14), "SomeTerminalPr");
    EXPECT_EQ(screen_text(screen, 2, 75, 1), "\xBA");
    EXPECT_EQ(screen_text(screen, 3, 75, 1), "\xBA");
}

}  // namespace
}  // namespace zq::console
