/*
 * Holds a message as a fixed number of line slots, with a cursor, a window of rows onto the slots
 * and two block markers, and keeps the caller's screen in step with them. A key goes to press,
 * which moves the cursor or changes the text, sends what must be redrawn and then puts the
 * terminal's cursor back in place. The number of slots never changes after construction: opening a
 * line drops the last slot, and removing lines adds empty ones at the end. The cursor's line must
 * stay inside the window, since screen rows are worked out from the window's top. Saving is only
 * reported to the owner, who can then fetch the trimmed lines.
 */
#include "editor/editor_model.h"

#include <algorithm>
#include <array>
#include <string>

namespace zq::editor {

namespace {

constexpr std::array<std::string_view, 5> kSummary = {
    "---------|---------|---------|- ^B: Reform Line -|---------|---------|---------",
    "^E:Crsr Up   ^A:Word Left ^R: Page Up  ^KQ:Abrt Msg ^N: Ins Lin  ^KB: Strt Blk",
    "^X:Crsr Down ^F:Word Rght ^C: Page Dwn ^KD:Save Msg ^V: Ins Spc  ^KK: End  Blk",
    "^S:Crsr Left ^W:Top Scrn  ^QR:Top  Msg ^QS:Strt Lin ^Y: Del Lin  ^KY: Del  Blk",
    "^D:Crsr Rght ^Z:Btm Scrn  ^QC:End  Msg ^QD:End  Lin ^QY:Del >EOL ^KR: Rset Blk",
};
// Terminal rows count from 1, so the five summary lines fill rows 20 to 24.
constexpr int kSummaryRow = 20;
constexpr int kScrollLines = 10;   // the window jumps this far at its top or bottom

// Takes terminal positions, which count from 1; the model's lines and columns count from 0, hence
// the + 1 in its callers.
std::string cursor_to(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void trim_right(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

// At least one slot exists even for max_lines 0, so there is always a current line. rows_ is
// worked out from slots_, so slots_ has to be declared before it in the class. A message shorter
// than the window gets a smaller window.
EditorModel::EditorModel(const std::vector<std::string>& lines, std::size_t max_lines)
    : slots_(std::max<std::size_t>(max_lines, 1)),
      rows_(std::min(kWindowRows, static_cast<int>(slots_.size()))) {
    // Lines beyond the last slot are left out, and longer ones are cut to kSlotLength.
    for (std::size_t i = 0; i < lines.size() && i < slots_.size(); ++i) slots_[i] = lines[i].substr(0, kSlotLength);
}

// Drawing ------------------------------------------------------------------------------------

void EditorModel::draw(EditorView& view) const {
    draw_summary(view);
    draw_text(view);
}

void EditorModel::draw_summary(EditorView& view) const {
    view.colour(EditorColour::Summary);
    std::string rows;
    for (std::size_t i = 0; i < kSummary.size(); ++i) {
        rows += cursor_to(kSummaryRow + static_cast<int>(i), 1);
        rows += kSummary[i];
    }
    view.send_summary(rows);
}

void EditorModel::draw_text(EditorView& view) const {
    view.colour(EditorColour::Text);
    for (int row = 0; row < rows_; ++row) draw_line(view, top_ + row);
    place_cursor(view);
}

void EditorModel::redraw_window(EditorView& view) const {
    draw_summary(view);
    draw_text(view);
}

void EditorModel::draw_line(EditorView& view, int line) const {
    // Lines outside the window are skipped, so callers may pass a neighbour such as line_ + 1
    // without checking.
    if (line < top_ || line > window_bottom()) return;
    std::string text = cursor_to(line - top_ + 1, 1);
    text += slots_[static_cast<std::size_t>(line)];
    // Clears the rest of the row, where the tail of a longer earlier text would otherwise stay
    // visible.
    text += "\x1b[K";
    view.send(text);
}

void EditorModel::place_cursor(EditorView& view) const { view.send(cursor_to(line_ - top_ + 1, column_ + 1)); }

// Borrows the cursor's own row for the message, waits kNoticeMs, then draws the line again. The
// text itself is untouched, but line_ and top_ must already have their new values and the window
// must be drawn for them.
void EditorModel::notice(EditorView& view, std::string_view text) const {
    std::string shown = cursor_to(line_ - top_ + 1, 1) + "\x1b[K";
    shown += text;
    view.send(shown);
    view.pause_ms(kNoticeMs);
    draw_line(view, line_);
    place_cursor(view);
}

void EditorModel::bell(EditorView& view) { view.send("\a"); }

// Keys ---------------------------------------------------------------------------------------

KeyResult EditorModel::press(Key key, EditorView& view) {
    switch (key) {
    case control_key('E'): case keys::kUp: line_up(view); break;
    case control_key('X'): case keys::kDown: line_down(view); break;
    case control_key('S'): case keys::kLeft:
        if (column_ == 0) bell(view);
        else --column_;
        break;
    case control_key('D'): case keys::kRight: right(); break;
    case control_key('A'): case keys::kCtrlLeft: word_left(); break;
    case control_key('F'): case keys::kCtrlRight: word_right(); break;
    case control_key('R'): case keys::kPageUp: page_up(view); break;
    case control_key('C'): case keys::kPageDown: page_down(view); break;
    case control_key('W'): case keys::kCtrlHome:
        line_ = top_;
        column_ = 0;
        break;
    case control_key('Z'): case keys::kCtrlEnd:
        line_ = window_bottom();
        column_ = 0;
        break;
    case pair_key(kPrefixQ, 'R'): case keys::kCtrlPageUp: top_of_message(view); break;
    case pair_key(kPrefixQ, 'C'): case keys::kCtrlPageDown: end_of_message(view); break;
    case pair_key(kPrefixQ, 'S'): case keys::kHome: column_ = 0; break;
    case pair_key(kPrefixQ, 'D'): case keys::kEnd:
        column_ = std::min(static_cast<int>(current().size()), kMaxColumn);
        break;
    case pair_key(kPrefixQ, 'Y'): delete_to_end(view); break;
    case control_key('N'): insert_line(view); break;
    case control_key('Y'): delete_line(view); break;
    case control_key('V'): case keys::kInsert: insert_space(view); break;
    case keys::kTab: tab(view); break;
    case control_key('B'): reform(view); break;
    case pair_key(kPrefixK, 'B'): mark_start(view); break;
    case pair_key(kPrefixK, 'K'): mark_end(view); break;
    case pair_key(kPrefixK, 'Y'): delete_block(view); break;
    case pair_key(kPrefixK, 'R'): reset_markers(view); break;
    case pair_key(kPrefixK, 'D'): return KeyResult::Save;
    case pair_key(kPrefixK, 'Q'): return KeyResult::Abandon;
    case keys::kEnter:
        // Enter only moves down: the line is not split and the text below does not shift.
        if (step_down(view)) column_ = 0;
        else bell(view);
        break;
    case keys::kBackspace: backspace(view); break;
    case keys::kDelete: delete_at_cursor(view); break;
    default:
        // Extended keys without a command go back to the owner instead of being ignored.
        if (is_extended(key)) return KeyResult::NotMine;
        // Control keys without a command, and pairs without one, do nothing: a terminal's line
        // feed after Enter must not ring or land in the text.
        if (key >= 32 && key < 256 && key != keys::kDel) {
            type(static_cast<std::uint8_t>(key), view);
            return KeyResult::Continue;   // type() leaves the terminal's cursor where it belongs
        }
        return KeyResult::Continue;
    }
    place_cursor(view);
    return KeyResult::Continue;
}

// Moving -------------------------------------------------------------------------------------

void EditorModel::line_up(EditorView& view) {
    if (line_ == 0) {
        notice(view, kTopOfMessage);
        return;
    }
    if (line_ == top_) {
        // Near the top the window backs up a line at a time, so line 0 is always reachable.
        top_ = line_ < kScrollLines ? line_ - 1 : std::max(0, top_ - kScrollLines);
        --line_;
        redraw_window(view);
        return;
    }
    --line_;
}

void EditorModel::line_down(EditorView& view) {
    if (!step_down(view)) notice(view, kBottomOfMessage);
}

// Moves down one line, or returns false at the last one and draws nothing, so each caller picks
// its own signal: line_down shows a notice, Enter rings.
bool EditorModel::step_down(EditorView& view) {
    if (line_ >= max_line()) return false;
    if (line_ == window_bottom()) {
        // Jumps ten lines while that stays within the last window position, then one at a time.
        // With a last top of 15, a window at 0 goes to 10, then to 11.
        top_ += top_ + kScrollLines <= last_window_top() ? kScrollLines : 1;
        ++line_;
        redraw_window(view);
        return true;
    }
    ++line_;
    return true;
}

void EditorModel::page_up(EditorView& view) {
    column_ = 0;
    if (top_ == 0) {
        line_ = 0;
        notice(view, kTopOfMessage);
        return;
    }
    top_ = std::max(0, top_ - kWindowRows);
    // Paging up leaves the cursor on the window's first line, paging down on its last.
    line_ = top_;
    redraw_window(view);
}

void EditorModel::page_down(EditorView& view) {
    column_ = 0;
    // The window cannot go further, so just the cursor moves to the bottom line.
    if (top_ >= last_window_top()) {
        line_ = window_bottom();
        notice(view, kBottomOfMessage);
        return;
    }
    top_ = std::min(top_ + kWindowRows, last_window_top());
    line_ = window_bottom();
    redraw_window(view);
}

void EditorModel::top_of_message(EditorView& view) {
    line_ = 0;
    column_ = 0;
    if (top_ != 0) {
        top_ = 0;
        redraw_window(view);
    }
    notice(view, kTopOfMessage);
}

void EditorModel::end_of_message(EditorView& view) {
    // This is the last line the cursor can reach, whether or not anything is written on it.
    line_ = max_line();
    column_ = std::min(static_cast<int>(current().size()), kMaxColumn);
    if (top_ != last_window_top()) {
        top_ = last_window_top();
        redraw_window(view);
    }
    notice(view, kBottomOfMessage);
}

// Moving right past the end of the text adds real blanks to the line, just as typing there would.
void EditorModel::right() {
    if (column_ >= kRightLimit) return;
    ++column_;
    pad_to_cursor();
}

void EditorModel::word_left() {
    const std::string& text = current();
    // A cursor standing past the end starts from the end. In "one two", column 7 goes to 4, and 4
    // goes to 0; the search never leaves the line.
    auto at = std::min(static_cast<std::size_t>(column_), text.size());
    while (at > 0 && text[at - 1] == ' ') --at;
    while (at > 0 && text[at - 1] != ' ') --at;
    column_ = static_cast<int>(at);
}

void EditorModel::word_right() {
    const std::string& text = current();
    // In "one two", column 0 goes to 4, and 4 goes to 7, just after the text. A column already
    // past the end stays, apart from the cap.
    auto at = static_cast<std::size_t>(column_);
    while (at < text.size() && text[at] != ' ') ++at;
    while (at < text.size() && text[at] == ' ') ++at;
    column_ = std::min(static_cast<int>(at), kMaxColumn);
}

// Changing -----------------------------------------------------------------------------------

// The cursor may stand past a shorter line's end after a move up or down: the gap becomes
// blanks, so what is typed there lands where the caller sees it.
void EditorModel::pad_to_cursor() {
    std::string& text = current();
    if (text.size() < static_cast<std::size_t>(column_)) text.resize(static_cast<std::size_t>(column_), ' ');
}

void EditorModel::type(std::uint8_t character, EditorView& view) {
    if (column_ > kWrapColumn) {
        wrap_and_type(character, view);
        return;
    }
    pad_to_cursor();
    std::string& text = current();
    auto at = static_cast<std::size_t>(column_);
    // Typing replaces the character under the cursor; it lengthens the line only at its end.
    if (at < text.size()) text[at] = static_cast<char>(character);
    else text.push_back(static_cast<char>(character));
    ++column_;
    // The terminal's cursor moves on with the character itself.
    view.send(std::string(1, static_cast<char>(character)));
}

void EditorModel::wrap_and_type(std::uint8_t character, EditorView& view) {
    // There is no line below to wrap to, so the key is dropped with a notice.
    if (line_ >= max_line()) {
        notice(view, kBottomOfMessage);
        return;
    }
    // A blank at the edge serves as the line break itself: it is not stored, and the next line's
    // text stays as it is.
    if (character == ' ') {
        step_down(view);
        column_ = 0;
        place_cursor(view);
        return;
    }
    pad_to_cursor();
    const int from = line_;
    std::string& text = current();
    // The search starts left of the cursor, so a blank under it does not count. Without any blank
    // the line stays whole and typing goes on at column 0 of the next line.
    std::size_t space = text.rfind(' ', static_cast<std::size_t>(column_) - 1);
    std::string word;
    int new_column = 0;
    bool inserted = false;
    if (space != std::string::npos) {
        word = text.substr(space + 1);
        // Keeps the cursor at the same place within the carried word: a blank six places to its
        // left gives 5. The word includes any text past the cursor.
        new_column = column_ - static_cast<int>(space) - 1;
        std::string& next = slots_[static_cast<std::size_t>(line_) + 1];
        // A line of nothing but blanks counts as free, and its blanks are replaced by the word.
        bool next_free = next.find_first_not_of(' ') == std::string::npos;
        // The carried word never covers text below: a fresh line opens for it, or, with no
        // slot left to open, the key is refused.
        if (!next_free && !slots_.back().empty()) {
            bell(view);
            place_cursor(view);
            return;
        }
        // Cuts the breaking blank along with the word. It has to come after the refusal above,
        // which must leave the line as it was.
        text.resize(space);
        if (next_free) {
            next = word;
        } else {
            // Inserting can move the slots in memory, so neither text nor next may be used from
            // here on.
            slots_.insert(slots_.begin() + line_ + 1, word);
            slots_.pop_back();
            inserted = true;
        }
    }
    const int old_top = top_;
    step_down(view);
    column_ = new_column;
    // If the window scrolled, step_down has already redrawn all of it.
    if (top_ == old_top) {
        draw_line(view, from);
        if (inserted) {
            // The new line pushed down everything below it, so the rows to the bottom are out of
            // date.
            for (int line = line_; line <= window_bottom(); ++line) draw_line(view, line);
        } else {
            draw_line(view, line_);
        }
    }
    place_cursor(view);
    // The key has not been stored yet; it goes through type() again at its new place.
    type(character, view);
}

void EditorModel::tab(EditorView& view) {
    pad_to_cursor();
    std::string& text = current();
    // Blanks to the next tab stop, as many as the line has room for.
    std::size_t room = text.size() < kInsertLimit ? kInsertLimit - text.size() : 0;
    // Column 10 needs 6 blanks to reach 16, and column 16 takes a full 8; with room for only 3,
    // just 3 go in. They are inserted, so text after the cursor shifts right.
    std::size_t count = std::min<std::size_t>(8 - static_cast<std::size_t>(column_) % 8, room);
    if (count == 0) {
        bell(view);
        return;
    }
    text.insert(static_cast<std::size_t>(column_), count, ' ');
    column_ = std::min(column_ + static_cast<int>(count), kMaxColumn);
    draw_line(view, line_);
}

void EditorModel::insert_space(EditorView& view) {
    pad_to_cursor();
    std::string& text = current();
    if (text.size() >= kInsertLimit) {
        bell(view);
        return;
    }
    // The cursor stays put, in front of the text that moved right.
    text.insert(static_cast<std::size_t>(column_), 1, ' ');
    draw_line(view, line_);
}

void EditorModel::backspace(EditorView& view) {
    if (column_ == 0) {
        bell(view);
        return;
    }
    --column_;
    std::string& text = current();
    // Past the end of the text there is nothing to erase, and the key only moves the cursor left.
    if (static_cast<std::size_t>(column_) < text.size()) {
        text.erase(static_cast<std::size_t>(column_), 1);
        draw_line(view, line_);
    }
}

void EditorModel::delete_at_cursor(EditorView& view) {
    std::string& text = current();
    // At the end of the text nothing happens: the next line is never pulled up, which is the work
    // of reform.
    if (static_cast<std::size_t>(column_) >= text.size()) return;
    text.erase(static_cast<std::size_t>(column_), 1);
    draw_line(view, line_);
}

void EditorModel::delete_to_end(EditorView& view) {
    std::string& text = current();
    if (static_cast<std::size_t>(column_) >= text.size()) return;
    text.resize(static_cast<std::size_t>(column_));
    draw_line(view, line_);
}

void EditorModel::insert_line(EditorView& view) {
    // The current line and those below move down one slot; the last slot goes, with whatever it
    // holds, to keep the count fixed.
    slots_.insert(slots_.begin() + line_, std::string());
    slots_.pop_back();
    column_ = 0;
    draw_text(view);
}

void EditorModel::delete_line(EditorView& view) {
    slots_.erase(slots_.begin() + line_);
    slots_.emplace_back();
    column_ = 0;
    draw_text(view);
}

// Fills the current line with whole words from the next one for as long as the result stays
// shorter than kInsertLimit. Runs of blanks between the words taken shrink to one.
void EditorModel::reform(EditorView& view) {
    if (line_ >= max_line()) {
        bell(view);
        return;
    }
    // Works on a copy, so if not even one word fits, the bell rings and both lines are unchanged.
    std::string joined = current();
    trim_right(joined);
    const std::string& next = slots_[static_cast<std::size_t>(line_) + 1];
    std::size_t at = next.find_first_not_of(' ');
    std::size_t taken = 0;   // characters of the next line consumed
    bool moved = false;
    while (at != std::string::npos && at < next.size()) {
        std::size_t end = next.find(' ', at);
        if (end == std::string::npos) end = next.size();
        std::string candidate = joined;
        if (!candidate.empty()) candidate += ' ';
        candidate += next.substr(at, end - at);
        if (candidate.size() >= kInsertLimit) break;
        joined = std::move(candidate);
        moved = true;
        at = next.find_first_not_of(' ', end);
        // With "one" above "  two three", taking "two" sets taken to 6, so "three" is left without
        // a leading blank. When no word remains the whole line is used up.
        taken = at == std::string::npos ? next.size() : at;
    }
    if (!moved) {
        bell(view);
        return;
    }
    // A line emptied this way keeps its slot; the lines below do not move up.
    slots_[static_cast<std::size_t>(line_) + 1] = next.substr(taken);
    current() = std::move(joined);
    column_ = 0;
    draw_line(view, line_);
    draw_line(view, line_ + 1);
}

void EditorModel::mark_start(EditorView& view) {
    // The start must lie above the end, so a block has at least two lines. To mark one further
    // down, the markers have to be reset first.
    if (block_end_ != -1 && line_ >= block_end_) {
        bell(view);
        return;
    }
    block_start_ = line_;
    notice(view, kStartOfBlock);
}

void EditorModel::mark_end(EditorView& view) {
    if (block_start_ == -1 || line_ <= block_start_) {
        bell(view);
        return;
    }
    block_end_ = line_;
    notice(view, kEndOfBlock);
}

void EditorModel::delete_block(EditorView& view) {
    if (block_start_ == -1 || block_end_ == -1) {
        notice(view, kNoBlock);
        return;
    }
    // Shown while the slots still match the screen, since notice redraws the cursor's line
    // afterwards.
    notice(view, kDeletingBlock);
    auto first = slots_.begin() + block_start_;
    // Both marked lines belong to the block: start 3 and end 5 remove three lines.
    auto count = block_end_ - block_start_ + 1;
    slots_.erase(first, first + count);
    slots_.resize(slots_.size() + static_cast<std::size_t>(count));
    if (line_ > block_end_) line_ -= count;
    else if (line_ >= block_start_) line_ = block_start_;
    // The cursor can only have moved up, so the window needs correcting at its top alone.
    if (line_ < top_) top_ = line_;
    // The marked lines are gone, and the old numbers would now point at other text.
    block_start_ = -1;
    block_end_ = -1;
    draw_text(view);
}

void EditorModel::reset_markers(EditorView& view) {
    block_start_ = -1;
    block_end_ = -1;
    notice(view, kMarkersReset);
}

// Saving -------------------------------------------------------------------------------------

std::vector<std::string> EditorModel::saved_lines() const {
    // Trimming is done on a copy, so the text being edited keeps its blanks.
    std::vector<std::string> lines = slots_;
    for (std::string& text : lines) {
        // A line of a single blank is kept as it is, and so is not dropped as empty at the end
        // below; two or more blanks shrink to nothing.
        if (text.size() >= 2) trim_right(text);
    }
    std::size_t count = lines.size();
    while (count > 1 && lines[count - 1].empty()) --count;
    // Empty lines at the end are dropped but those in between stay; a message without text still
    // gives one empty line.
    lines.resize(count);
    return lines;
}

}  // namespace zq::editor
