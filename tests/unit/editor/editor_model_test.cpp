/*
 * Tests the editor's text model without a caller or a line. Keys reach EditorModel::press either
 * directly or as typed bytes that type_into runs through a key decoder, and the model draws on a
 * ScreenView that stands in for the terminal. The tests then compare the lines kept, the cursor,
 * the window's top line, the bells and the notices. A model starts from given lines and a maximum
 * number of lines, and each table case gets a fresh model and view, so no state passes between
 * cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "screen_view.h"

namespace zq::editor {
namespace {

using Lines = std::vector<std::string>;

// Control keys as a caller's terminal sends them.
constexpr char ctrl(char letter) { return static_cast<char>(letter & 0x1F); }
// ctrl('K') is 0x4B & 0x1F = 0x0B. type_into stops at the key that saves, so bytes placed after
// this would not be typed.
const std::string kSave = {ctrl('K'), 'D'};
const std::string kUp = "\x1b[A";
const std::string kLeft = "\x1b[D";

std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct Edit {
    const char* name;
    std::string typed;   // ends with ^KD unless the case says otherwise
    Lines saved;
};

TEST(EditorModel, TypedKeysAndTheSavedText) {
    // Typing replaces the character under the cursor; only ^V, ^N and Tab insert. In "^A and ^F by
    // words" the cursor goes from column 7 back to 4 and 0, O replaces o, ^F moves on to 4 and T
    // replaces t. In the two-line block case the cursor goes up from d to b, marks the start, goes
    // down to c, marks the end, and ^KY removes both.
    const Edit cases[] = {
        {"untouched", kSave, {""}},
        {"plain lines", "Hello\rWorld" + kSave, {"Hello", "World"}},
        {"trailing blanks go", "Hi   \r\r\r" + kSave, {"Hi"}},
        // The 78th character wraps the last word to the next line.
        {"wrap carries the word", std::string(70, 'a') + " bcdefgh" + kSave, {std::string(70, 'a'), "bcdefgh"}},
        {"wrap without a blank", std::string(77, 'x') + "yz" + kSave, {std::string(77, 'x'), "yz"}},
        {"a blank past the edge moves on", std::string(77, 'x') + " z" + kSave, {std::string(77, 'x'), "z"}},
        {"overtype", "abc" + std::string{ctrl('Q'), 'S'} + "X" + kSave, {"Xbc"}},
        {"backspace", "abcd\b\b" + kSave, {"ab"}},
        {"DEL deletes at the cursor", "abc" + kLeft + kLeft + "\x7f" + kSave, {"ac"}},
        {"ESC [ K deletes at the cursor", "abc" + kLeft + kLeft + "\x1b[K" + kSave, {"ac"}},
        {"up by ESC [ 1 A", "one\rtwo\x1b[1A" + std::string{ctrl('Y')} + kSave, {"two"}},
        {"^Y deletes the line", "one\rtwo\rthree" + kUp + std::string{ctrl('Y')} + kSave, {"one", "three"}},
        {"^N opens a line", "a\rb" + kUp + std::string{ctrl('N')} + kSave, {"", "a", "b"}},
        {"^QY cuts the line", "abcdef" + std::string{ctrl('Q'), 'S', ctrl('D'), ctrl('D'), ctrl('Q'), 'Y'} + kSave,
         {"ab"}},
        {"^K^D is ^KD", "x" + std::string{ctrl('K'), ctrl('D')}, {"x"}},
        {"^V inserts a blank", "ab" + kLeft + std::string{ctrl('V')} + kSave, {"a b"}},
        {"typing past a shorter line's end", "abcdef\x1b[B" + std::string("z") + kSave, {"abcdef", "      z"}},
        {"^B reforms", "one\rtwo three" + kUp + std::string{ctrl('B')} + kSave, {"one two three"}},
        {"^A and ^F by words", "one two" + std::string{ctrl('A'), ctrl('A'), 'O', ctrl('F'), 'T'} + kSave,
         {"One Two"}},
        {"block of two lines", "a\rb\rc\rd" + kUp + kUp + std::string{ctrl('K'), 'B'} + "\x1b[B" +
                                   std::string{ctrl('K'), 'K', ctrl('K'), 'Y'} + kSave,
         {"a", "d"}},
        {"^KY with only a start", "a\rb" + std::string{ctrl('K'), 'B', ctrl('K'), 'Y'} + kSave, {"a", "b"}},
    };
    for (const Edit& edit : cases) {
        SCOPED_TRACE(edit.name);
        // An empty start still counts as one empty line, which is why the untouched case saves
        // {""}.
        EditorModel model({}, 99);
        ScreenView view;
        EXPECT_EQ(type_into(model, view, edit.typed), KeyResult::Save);
        // saved_lines drops blanks at line ends and empty lines at the end of the text, so "Hi   "
        // followed by three returns is saved as one line.
        EXPECT_EQ(model.saved_lines(), edit.saved);
    }
}

TEST(EditorModel, AbandonLeavesTheDecisionToTheCaller) {
    EditorModel model({}, 99);
    ScreenView view;
    EXPECT_EQ(type_into(model, view, "text" + std::string{ctrl('K'), 'Q'}), KeyResult::Abandon);
}

// A word wrapped onto a line that already holds text opens a fresh line instead of covering it;
// with no slot left to open the key is refused.
TEST(EditorModel, AWrappedWordNeverCoversTheNextLine) {
    // 70 letters, a blank and 6 letters make 77 characters, so one more typed at the end is the
    // 78th and forces a wrap.
    std::string long_line = std::string(70, 'a') + " bcdefg";
    {
        EditorModel model({long_line, "below"}, 99);
        ScreenView view;
        type_into(model, view, std::string{ctrl('Q'), 'D'} + "h" + kSave);
        // The wrapped word takes a new line between the two, and "below" moves down instead of
        // being overwritten.
        EXPECT_EQ(model.saved_lines(), (Lines{std::string(70, 'a'), "bcdefgh", "below"}));
    }
    {
        // Three lines with a maximum of three leave no slot to open.
        EditorModel model({long_line, "below", "last"}, 3);
        ScreenView view;
        type_into(model, view, std::string{ctrl('Q'), 'D'} + "h");
        EXPECT_EQ(view.bells, 1);
        // The typed h is gone as well: a refused wrap must leave neither half of its change
        // behind.
        EXPECT_EQ(model.slots(), (Lines{long_line, "below", "last"}));
    }
}

TEST(EditorModel, TabInsertsToTheNextStopWithinTheRoomLeft) {
    struct Case {
        std::string line;
        int column;
        std::size_t length_after;   // the line's length afterwards
        int column_after;
        int bells;
    };
    // Stops stand every 8 columns and a line holds at most 78 characters. From column 3 five
    // blanks reach 8; from column 1 of "ab" seven blanks go in, which makes the length 9. From 75
    // the next stop would be 80, so only three blanks fit.
    const Case cases[] = {
        {"", 0, 8, 8, 0},
        {"abc", 3, 8, 8, 0},
        {"abcdefgh", 8, 16, 16, 0},
        {"ab", 1, 9, 8, 0},                           // inserted, the text after it moves on
        {std::string(75, 'x'), 75, 78, 78, 0},         // three blanks are all the room there is
        {std::string(78, 'x'), 78, 78, 78, 1},         // none: the bell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size());
        EditorModel model({c.line}, 99);
        ScreenView view;
        for (int i = 0; i < c.column; ++i) model.press(keys::kRight, view);
        // Columns past kRightLimit are reached with the end-of-line key. The check below makes
        // sure the cursor really stands where the case wants it before Tab is pressed.
        if (c.column > kRightLimit) model.press(pair_key(kPrefixQ, 'D'), view);
        ASSERT_EQ(model.column(), c.column);
        model.press(keys::kTab, view);
        EXPECT_EQ(model.slots()[0].size(), c.length_after);
        EXPECT_EQ(model.column(), c.column_after);
        EXPECT_EQ(view.bells, c.bells);
    }
}

TEST(EditorModel, RefusedKeysRingAndChangeNothing) {
    struct Case {
        const char* name;
        Lines start;
        Key key;
    };
    // In the ^B case 70 characters plus a blank leave 7 of the 78 columns, one too few for the 8
    // letters of "longword".
    const Case cases[] = {
        {"left at column 0", {"abc"}, keys::kLeft},
        {"backspace at column 0", {"abc"}, keys::kBackspace},
        {"^V on a full line", {std::string(78, 'x')}, control_key('V')},
        {"^B with nothing that fits", {std::string(70, 'x'), "longword"}, control_key('B')},
        {"^KK without a start", {"abc"}, pair_key(kPrefixK, 'K')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorModel model(c.start, 99);
        ScreenView view;
        model.press(c.key, view);
        EXPECT_EQ(view.bells, 1);
        // The comparison with the start works because no start line ends in blanks, which
        // saved_lines would drop.
        EXPECT_EQ(model.saved_lines(), c.start);
    }
}

TEST(EditorModel, TheScreenHoldsTheTextAndTheCommandSummary) {
    EditorModel model({"first", "second"}, 99);
    ScreenView view;
    model.draw(view);
    EXPECT_EQ(view.row(1), "first");
    EXPECT_EQ(view.row(2), "second");
    EXPECT_EQ(view.row(20), "---------|---------|---------|- ^B: Reform Line -|---------|---------|---------");
    EXPECT_EQ(view.row(24), "^D:Crsr Rght ^Z:Btm Scrn  ^QC:End  Msg ^QD:End  Lin ^QY:Del >EOL ^KR: Rset Blk");
    EXPECT_EQ(view.cursor_row(), 1);
    EXPECT_EQ(view.cursor_column(), 1);
    // Down and twice right put the cursor on the c of "second". X replaces it and moves on to
    // column 3 counted from 0, which the screen counts as 4.
    type_into(model, view, "\x1b[B\x1b[C\x1b[CX");
    EXPECT_EQ(view.row(2), "seXond");
    EXPECT_EQ(view.cursor_row(), 2);
    EXPECT_EQ(view.cursor_column(), 4);
}

TEST(EditorModel, NoticesStandOnTheCursorRowWithTheirBlanks) {
    struct Case {
        const char* name;
        std::string typed;
        std::string_view notice;
    };
    // ScreenView records the cursor's row whenever the model pauses, which is how a notice that is
    // wiped again can still be checked.
    const Case cases[] = {
        {"up at the top", kUp, kTopOfMessage},
        {"^QR", std::string{ctrl('Q'), 'R'}, kTopOfMessage},
        {"^QC", std::string{ctrl('Q'), 'C'}, kBottomOfMessage},
        {"^KB", std::string{ctrl('K'), 'B'}, kStartOfBlock},
        {"^KK", "\r" + std::string{ctrl('K'), 'B'} + "\r" + std::string{ctrl('K'), 'K'}, kEndOfBlock},
        {"^KY without a block", std::string{ctrl('K'), 'Y'}, kNoBlock},
        {"^KY", std::string{ctrl('K'), 'B'} + "\r" + std::string{ctrl('K'), 'K', ctrl('K'), 'Y'}, kDeletingBlock},
        {"^KR", std::string{ctrl('K'), 'R'}, kMarkersReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorModel model({"text"}, 99);
        ScreenView view;
        model.draw(view);
        type_into(model, view, c.typed);
        ASSERT_FALSE(view.notices.empty());
        // Only the last notice counts, since the keys leading up to it give their own: the ^KY
        // case first shows those for the start and the end of the block.
        EXPECT_EQ(view.notices.back(), c.notice);
        // Afterwards the row shows its text again.
        EXPECT_EQ(view.row(view.cursor_row()), model.slots()[static_cast<std::size_t>(model.line())]);
    }
}

TEST(EditorModel, TheWindowFollowsTheCursor) {
    struct Case {
        const char* name;
        std::size_t max_lines;
        std::string typed;
        int line;
        int top;
    };
    const Case cases[] = {
        {"down past the bottom jumps 10", 99, repeat("\r", 19), 19, 10},
        {"near the end by one line", 25, repeat("\r", 19), 19, 1},
        {"up at the top goes back 10", 99, repeat("\r", 19) + repeat(kUp, 10), 9, 0},
        {"line 0 stays in reach", 25, repeat("\r", 19) + repeat(kUp, 19), 0, 0},
        {"page down", 99, std::string{ctrl('C')}, 37, 19},
        {"page down stops at the last page", 30, std::string{ctrl('C'), ctrl('C')}, 29, 11},
        {"page up", 99, std::string{ctrl('C'), ctrl('C'), ctrl('R')}, 19, 19},
        {"end of message", 99, std::string{ctrl('Q'), 'C'}, 98, 80},
        {"top of message", 99, std::string{ctrl('Q'), 'C', ctrl('Q'), 'R'}, 0, 0},
        {"bottom of the window", 99, std::string{ctrl('Z')}, 18, 0},
        {"fewer slots than rows", 5, repeat("\r", 9), 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorModel model({}, c.max_lines);
        ScreenView view;
        type_into(model, view, c.typed);
        EXPECT_EQ(model.line(), c.line);
        EXPECT_EQ(model.window_top(), c.top);
    }
}

TEST(EditorModel, EnterOnTheLastSlotRingsAndTypingThereWrapsNowhere) {
    EditorModel model({}, 2);
    ScreenView view;
    // The first return reaches the last of the two slots and the second has nowhere to go. The y
    // would be the 78th character, and without a next slot it is dropped.
    type_into(model, view, "\r\r" + std::string(77, 'x') + "y");
    // One bell in all, for the refused return and the dropped y together.
    EXPECT_EQ(view.bells, 1);
    EXPECT_EQ(view.notices.back(), kBottomOfMessage);
    EXPECT_EQ(model.saved_lines(), (Lines{"", std::string(77, 'x')}));
}

}  // namespace
}  // namespace zq::editor
