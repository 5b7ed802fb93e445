/*
 * Checks the window helpers and the line editor on an in-memory screen of 25 rows by 80 columns,
 * two bytes a cell. The rectangle and cell tests write through one helper and read back through
 * the buffer, so a mix-up of column and row shows. The editor tests pass Script's two callbacks to
 * the field, then compare the result code, the stored text, the beeps and the cells left on
 * screen.
 */
#include "node/screen_windows.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/screen_buffer.h"
#include "text_matchers.h"

namespace zq::console {
namespace {

using zq::testing::screen_text;
using platform::ScreenBuffer;
namespace key = platform::key;

TEST(ScreenWindows, RectanglesCountFromOne) {
    ScreenBuffer screen;
    screen_write(screen, 0, 0, "corner", 0x1F);
    // Six characters from column 74 end in column 79, the very last cell, so a copy that stops
    // short at the far corner is noticed.
    screen_write(screen, 24, 74, "bottom", 0x2E);
    const std::vector<std::uint8_t> original(screen.bytes().begin(), screen.bytes().end());

    std::vector<std::uint8_t> whole(4000);
    ASSERT_TRUE(screen_rect(screen, 1, 1, 80, 25, whole, RectCopy::Save));
    EXPECT_EQ(whole, original);

    // Columns 2 to 4 and rows 1 to 2, both ends included: 3 columns x 2 rows x 2 bytes = 12.
    std::vector<std::uint8_t> box(2 * 3 * 2);
    ASSERT_TRUE(screen_rect(screen, 2, 1, 4, 2, box, RectCopy::Save));
    EXPECT_EQ(box[0], 'o');   // column 2 counted from 1 is the second character
    screen.clear(0x70);
    ASSERT_TRUE(screen_rect(screen, 1, 1, 80, 25, whole, RectCopy::Restore));
    EXPECT_EQ(std::vector<std::uint8_t>(screen.bytes().begin(), screen.bytes().end()), original);

    // Column 0 and column 81 lie off the screen, and columns 1 to 5 need 20 bytes where box has
    // 12. A refused call must change nothing, which the last comparison checks.
    EXPECT_FALSE(screen_rect(screen, 0, 1, 4, 2, box, RectCopy::Save));
    EXPECT_FALSE(screen_rect(screen, 1, 1, 81, 25, whole, RectCopy::Save));
    EXPECT_FALSE(screen_rect(screen, 1, 1, 5, 2, box, RectCopy::Restore));   // buffer too small
    EXPECT_EQ(std::vector<std::uint8_t>(screen.bytes().begin(), screen.bytes().end()), original);
}

TEST(ScreenWindows, CellsAndCharactersKeepingTheAttribute) {
    ScreenBuffer screen;
    // The high byte 0x4E is the attribute and the low byte 0x41 is 'A'. This helper takes the
    // column first, while cell() takes the row first.
    screen_cell_put(screen, 7, 3, 0x4E41);   // column 7, row 3
    EXPECT_EQ(screen.cell(3, 7), 0x4E41);
    EXPECT_EQ(screen_cell_get(screen, 7, 3), 0x4E41);

    screen.set_cursor(3, 8);
    screen_putc_keep_attr(screen, 'B');
    EXPECT_EQ(screen.cell(3, 8), 0x4E42);
    EXPECT_EQ(screen.cursor_column(), 9);

    // A long text runs on into the next row.
    screen_write(screen, 5, 78, "wrap", 0x07);
    EXPECT_EQ(screen_text(screen, 6, 0, 2), "ap");
}

// Both callbacks capture this, so a Script must stay in place for as long as they are in use.
struct Script {
    std::deque<std::uint16_t> keys;
    int beeps = 0;
    int reads = 0;
    KeySource source() {
        return [this]() -> std::optional<std::uint16_t> {
            // Counted before the empty check, so even a read that finds no key is seen.
            ++reads;
            if (keys.empty()) return std::nullopt;
            std::uint16_t next = keys.front();
            keys.pop_front();
            return next;
        };
    }
    std::function<void()> beep() {
        return [this] { ++beeps; };
    }
};

std::vector<std::uint16_t> typed(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ScreenEditField, KeyScripts) {
    struct Case {
        const char* name;
        int max_length;
        std::vector<std::uint16_t> keys;
        int result;
        std::string text;
        int beeps;
        std::string shown;   // the cells of the field afterwards
    };
    // In "insert at the cursor" two Lefts after "abc" put the cursor on 'b', so X gives "aXbc". In
    // "no room to move" Left, Backspace, Right and F1 each beep, which makes four. Escape and
    // running out of keys both return 1 with empty text, yet the typed cells stay on screen.
    const std::vector<Case> cases{
        {"enter stores", 10, typed("abc\r"), 0, "abc", 0, "abc  "},
        {"down is enter", 10, typed("abc") + std::vector<std::uint16_t>{key::kDown}, 0, "abc", 0, "abc  "},
        {"escape empties", 10, typed("ab\x1b"), 1, "", 0, "ab   "},
        {"insert at the cursor", 10, typed("abc") + std::vector<std::uint16_t>{key::kLeft, key::kLeft} + typed("X\r"),
         0, "aXbc", 0, "aXbc "},
        {"backspace", 10, typed("abc\b\r"), 0, "ab", 0, "ab   "},
        {"backspace in the middle", 10,
         typed("abc") + std::vector<std::uint16_t>{key::kLeft} + typed("\b\r"), 0, "ac", 0, "ac   "},
        {"full field beeps", 3, typed("abcd\r"), 0, "abc", 1, "abc  "},
        {"no room to move", 10,
         std::vector<std::uint16_t>{key::kLeft, key::kBackspace} + typed("a") +
             std::vector<std::uint16_t>{key::kRight, key::kF1} + typed("\r"),
         0, "a", 4, "a    "},
        {"control characters beep", 10, typed("a\x01\x7f" "b\r"), 0, "ab", 2, "ab   "},
        {"empty answer", 10, typed("\r"), 0, "", 0, "     "},
        {"keys run out", 10, typed("ab"), 1, "", 0, "ab   "},
    };
    for (const Case& c : cases) {
        ScreenBuffer screen;
        screen.fill(2, 0, 2, 79, ' ', 0x1E);
        screen.set_cursor(2, 10);
        Script script{{c.keys.begin(), c.keys.end()}};
        // The old length and text are stale on purpose: even the empty answer must replace them
        // with 0 and "".
        EditField field{.max_length = c.max_length, .length = 7, .text = "old"};
        EXPECT_EQ(screen_edit_field(screen, field, script.source(), script.beep()), c.result) << c.name;
        EXPECT_EQ(field.text, c.text) << c.name;
        EXPECT_EQ(field.length, static_cast<int>(c.text.size())) << c.name;
        EXPECT_EQ(script.beeps, c.beeps) << c.name;
        EXPECT_EQ(screen_text(screen, 2, 10, 5), c.shown) << c.name;
        EXPECT_EQ(screen.cell(2, 10) >> 8, 0x1E) << c.name;   // drawn in the attribute already there
    }
}

TEST(ScreenEditField, AnOversizedFieldEndsAtOnce) {
    ScreenBuffer screen;
    Script script{{'a', '\r'}};
    EditField field{.max_length = 100, .length = 0, .text = {}};
    EXPECT_EQ(screen_edit_field(screen, field, script.source()), 1);
    EXPECT_EQ(script.reads, 0);
}

}  // namespace
}  // namespace zq::console
