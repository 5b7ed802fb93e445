#pragma once
// The full-screen editor without a terminal: a fixed number of line slots, the cursor, the
// window of 19 rows on them and the line block. Keys go in (editor_keys.h); the model changes
// the text and draws what changed on an EditorView.
//
// Invariants, whatever keys come: there are always max_lines slots, no slot holds more than
// kSlotLength characters, the cursor's line is a slot, its column is at most kMaxColumn, and
// the window shows the cursor.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_keys.h"
#include "editor/editor_view.h"

namespace zq::editor {

inline constexpr std::size_t kSlotLength = 80;    // characters a message line may hold
inline constexpr int kWindowRows = 19;            // screen rows 1-19
inline constexpr int kMaxColumn = 79;
inline constexpr int kWrapColumn = 76;            // a character typed past this column wraps
inline constexpr int kRightLimit = 77;            // the right cursor key stops here
inline constexpr std::size_t kInsertLimit = 78;   // inserting stops at this line length

// The notices, centred on an 80-column row.
inline constexpr std::string_view kTopOfMessage = "                               TOP OF MESSAGE";
inline constexpr std::string_view kBottomOfMessage = "                              BOTTOM OF MESSAGE";
inline constexpr std::string_view kStartOfBlock = "                            START OF BLOCK MARKED";
inline constexpr std::string_view kEndOfBlock = "                             END OF BLOCK MARKED";
inline constexpr std::string_view kNoBlock = "                               NO BLOCK MARKED";
inline constexpr std::string_view kDeletingBlock = "                                DELETING BLOCK";
inline constexpr std::string_view kMarkersReset = "                                MARKERS RESET";
inline constexpr int kNoticeMs = 1000;

enum class KeyResult {
    Continue,   // the key was acted on (or refused with the bell)
    Save,       // ^KD
    Abandon,    // ^KQ
    NotMine,    // an extended key the editor has no use for: the sysop's hot keys may want it
};

class EditorModel {
public:
    // The lines start the slots; lines beyond max_lines are dropped, longer ones cut to a slot.
    EditorModel(const std::vector<std::string>& lines, std::size_t max_lines);

    // The whole screen: the command summary, the text rows and the cursor.
    void draw(EditorView& view) const;
    KeyResult press(Key key, EditorView& view);

    // What ^KD saves: every slot up to the last one with text (at least one), trailing blanks
    // removed from lines of two or more characters (a quoted empty line keeps its one blank).
    std::vector<std::string> saved_lines() const;

    const std::vector<std::string>& slots() const { return slots_; }
    int line() const { return line_; }
    int column() const { return column_; }
    int window_top() const { return top_; }
    int block_start() const { return block_start_; }
    int block_end() const { return block_end_; }

private:
    int max_line() const { return static_cast<int>(slots_.size()) - 1; }
    int last_window_top() const { return static_cast<int>(slots_.size()) - rows_; }
    int window_bottom() const { return top_ + rows_ - 1; }
    std::string& current() { return slots_[static_cast<std::size_t>(line_)]; }

    // Drawing.
    void draw_summary(EditorView& view) const;
    void draw_text(EditorView& view) const;
    void draw_line(EditorView& view, int line) const;
    void place_cursor(EditorView& view) const;
    void notice(EditorView& view, std::string_view text) const;
    static void bell(EditorView& view);
    void redraw_window(EditorView& view) const;

    // Moving.
    void line_up(EditorView& view);
    void line_down(EditorView& view);
    bool step_down(EditorView& view);   // to the next line, the window following; false on the last slot
    void page_up(EditorView& view);
    void page_down(EditorView& view);
    void top_of_message(EditorView& view);
    void end_of_message(EditorView& view);
    void word_left();
    void word_right();
    void right();

    // Changing.
    void pad_to_cursor();
    void type(std::uint8_t character, EditorView& view);
    void wrap_and_type(std::uint8_t character, EditorView& view);
    void tab(EditorView& view);
    void insert_space(EditorView& view);
    void backspace(EditorView& view);
    void delete_at_cursor(EditorView& view);
    void delete_to_end(EditorView& view);
    void insert_line(EditorView& view);
    void delete_line(EditorView& view);
    void reform(EditorView& view);
    void mark_start(EditorView& view);
    void mark_end(EditorView& view);
    void delete_block(EditorView& view);
    void reset_markers(EditorView& view);

    std::vector<std::string> slots_;
    int rows_;
    int line_ = 0;
    int column_ = 0;
    int top_ = 0;
    int block_start_ = -1;
    int block_end_ = -1;
};

}  // namespace zq::editor
