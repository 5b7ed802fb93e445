/*
 * Runs the whole editor on a simulated caller line and checks what is saved, what goes out on the
 * line, and what the local screen shows. Remote keys are scripted as replies to text the editor
 * sends or typed at set times; the sysop's keys are queued on the console. An edit first shows a
 * note that waits for Enter, so the scripts begin with a return. Sysop hooks report what they see
 * through globals at file level.
 */
#include "editor/full_screen_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "caller_line.h"
#include "io/caller_log.h"
#include "platform/key_decoder.h"
#include "test_files.h"
#include "text_matchers.h"

namespace zq::editor {
namespace {

using Lines = std::vector<std::string>;
using ::testing::HasSubstr;
using testing::CallerLine;

// Two literals on purpose: D is a hex digit, so "\x0bD" would be read as a single escape. "\x0bQ"
// further down needs no split.
const std::string kSave = "\x0b" "D";

// lines is where the saved text arrives, so callers pass a variable and look at it afterwards.
EditorOutcome edit(CallerLine& c, Lines& lines, EditorContext context = {}) {
    return full_screen_edit(*c, lines, context);
}

TEST(FullScreenEdit, TheCallerWritesAndSaves) {
    CallerLine c;
    c.line->reply_to("Depress [Enter]", "\r");
    // "Rset Blk" ends the command summary, so these keys wait until the screen is drawn. After the
    // return the cursor goes back up to column 0, and "world" covers the five letters of "Hello";
    // the empty second line is not saved.
    c.line->reply_to("Rset Blk", "Hello\r\x1b[Aworld" + kSave);
    Lines lines;
    EXPECT_EQ(edit(c, lines), EditorOutcome::Save);
    EXPECT_EQ(lines, (Lines{"world"}));
    const std::string& out = c.line->output();
    EXPECT_THAT(out, HasSubstr("Note:\r\nBlock Operators Operate on a LINE basis, and Marked Blocks are Not\r\n"
                       "Displayed Any Differently from Other Text - Use With Caution\r\nDepress [Enter]"));
    EXPECT_THAT(out, HasSubstr("\x1b[20;1H---------|---------|"));
    // The local screen shows the text rows; the summary rows are the caller's alone.
    EXPECT_EQ(c.screen_row(0), "");   // cleared when the editor ends
}

TEST(FullScreenEdit, QuotesTheAnsweredMessage) {
    CallerLine c;
    c.line->reply_to("Depress [Enter]", "\r");
    c.line->reply_to("Rset Blk", kSave);
    Lines lines;
    EditorContext context;
    context.quote = true;
    context.answered_text = "\rHi there\rSEEN-BY: 1/2\r";
    EXPECT_EQ(edit(c, lines, context), EditorOutcome::Save);
    // Saving at once keeps just the quote: the empty first line and the SEEN-BY line of the
    // answered text are left out.
    EXPECT_EQ(lines, (Lines{">Hi there"}));
    EXPECT_THAT(c.line->output(), HasSubstr("\x1b[1;1H>Hi there\x1b[K"));
}

TEST(FullScreenEdit, AbandonAndTimeOut) {
    {
        CallerLine c;
        c.line->reply_to("Depress [Enter]", "\r");
        c.line->reply_to("Rset Blk", "text\x0bQ");
        Lines lines;
        EXPECT_EQ(edit(c, lines), EditorOutcome::Abandon);
    }
    {
        // The editor allows at least 90 seconds whatever the configuration says, and logs the end.
        CallerLine c;
        c->config.max_idle_seconds = 60;
        // Only the note is answered. The line then stays silent, so the idle limit has to end the
        // edit.
        c.line->reply_to("Depress [Enter]", "\r");
        Lines lines;
        std::int64_t start = c.t.clock.monotonic_ms();
        EXPECT_EQ(edit(c, lines), EditorOutcome::TimedOut);
        // The exact figure can be demanded because the time comes from the test's own clock.
        EXPECT_EQ(c.t.clock.monotonic_ms() - start, 90'000);
        EXPECT_THAT(c.line->output(), HasSubstr("\a\r\nTime Out-No Activity for 90 seconds-Disconnect"));
        EXPECT_FALSE(c->call.connected());
        EXPECT_THAT(testing::read_text(io::caller_log_path(*c)), HasSubstr(" T Time Out-No Activity for 90 seconds"));
    }
}

// An escape sequence whose bytes come a few milliseconds apart is still one key; after a longer
// gap the bytes are typed text.
TEST(FullScreenEdit, EscapeSequencesArriveInPieces) {
    struct Case {
        int first_ms;
        int second_ms;
        Lines saved;
    };
    // In the first case the pieces are 5 and 7 ms apart and form the up key, which changes no
    // text. In the second, 30 ms after ESC is too long, so "[A" is typed behind "cd".
    const Case cases[] = {
        {5, 12, {"ab", "cd"}},
        {30, 40, {"ab", "cd[A"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.first_ms);
        CallerLine c;
        // The first return answers the opening note and is not part of the text.
        c.line->type("\rab\rcd\x1b");
        std::int64_t now = c.t.clock.monotonic_ms();
        c.line->type_at(now + k.first_ms, "[");
        c.line->type_at(now + k.second_ms, "A" + kSave);
        Lines lines;
        EXPECT_EQ(edit(c, lines), EditorOutcome::Save);
        EXPECT_EQ(lines, k.saved);
    }
}

// Filled by hook lambdas that capture nothing. Each block clears it before its edit, or keys of an
// earlier one would be counted.
std::vector<std::uint8_t> g_hot_keys;

void sysop_types(CallerLine& c, std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t key : keys) c->console.local_keys.push_back(key);
}

std::vector<std::string> g_local_rows;
std::pair<int, int> g_local_cursor;

// The local screen as it stands in the middle of an edit (caught by a hot key).
TEST(FullScreenEdit, TheLocalScreenFollowsTheCursorAddressing) {
    namespace key = platform::key;
    CallerLine c;
    c->hooks.sysop_key = [](Node& node, std::uint8_t) {
        g_local_rows.clear();
        for (int row = 0; row < 19; ++row) g_local_rows.push_back(testing::screen_row(node.screen, row));
        g_local_cursor = {node.screen.cursor_row(), node.screen.cursor_column()};
    };
    // After "two" the cursor goes up and left to column 2 of the first line, where X replaces the
    // e. F2 then calls the hook while the text is still on the screen; the last two keys save.
    sysop_types(c, {'\r', 'o', 'n', 'e', '\r', 't', 'w', 'o', key::kUp, key::kLeft, 'X', key::kF2, 0x0B, 'D'});
    Lines lines;
    EXPECT_EQ(edit(c, lines), EditorOutcome::Save);
    EXPECT_EQ(lines, (Lines{"onX", "two"}));
    // Stops here if the hook never ran, before the empty vector is indexed.
    ASSERT_EQ(g_local_rows.size(), 19u);
    EXPECT_EQ(g_local_rows[0], "onX");
    EXPECT_EQ(g_local_rows[1], "two");
    // The summary rows are not drawn over the text's last row.
    EXPECT_EQ(g_local_rows[18], "");
    // The local cursor counts from 0 and stands behind the X; the sequence sent to the caller
    // counts from 1 and names the X's own place, column 3.
    EXPECT_EQ(g_local_cursor, std::make_pair(0, 3));
    EXPECT_THAT(c.line->output(), HasSubstr("\x1b[1;3HX"));
}

TEST(FullScreenEdit, TheSysopsCursorKeysEditAndOtherExtendedKeysAreHotKeys) {
    namespace key = platform::key;
    {
        CallerLine c;
        g_hot_keys.clear();
        c->hooks.sysop_key = [](Node&, std::uint8_t scan) { g_hot_keys.push_back(scan); };
        sysop_types(c, {'\r', 'a', 'b', 'c', key::kLeft, key::kF2, 'X', 0x0B, 'D'});
        Lines lines;
        EXPECT_EQ(edit(c, lines), EditorOutcome::Save);
        EXPECT_EQ(lines, (Lines{"abX"}));
        // The left key has moved the cursor and must not show up as a hot key too.
        EXPECT_EQ(g_hot_keys, std::vector<std::uint8_t>{key::scan_of(key::kF2)});
        EXPECT_FALSE(c->console.extended_keys_wanted);
    }
    {
        // The sysop's own local call: there is no call to act on behind the editor.
        CallerLine c;
        g_hot_keys.clear();
        c->hooks.sysop_key = [](Node&, std::uint8_t scan) { g_hot_keys.push_back(scan); };
        c->call.carrier = false;
        c->call.local_session = true;
        sysop_types(c, {'\r', 'a', 'b', key::kHome, key::kF2, 'X', 0x0B, 'D'});
        Lines lines;
        EXPECT_EQ(edit(c, lines), EditorOutcome::Save);
        // Home still works as an editing key, so X replaces the a, while F2 is swallowed without
        // calling the hook.
        EXPECT_EQ(lines, (Lines{"Xb"}));
        EXPECT_TRUE(g_hot_keys.empty());
    }
}

}  // namespace
}  // namespace zq::editor
