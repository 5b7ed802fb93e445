#pragma once
// Where the editor model's drawing goes. The model speaks ANSI: cursor placing, clearing to the
// end of a line, the bell. On the line the view is the caller's terminal (and the local screen's
// mirror of rows 1-19); in tests it is a screen buffer.
#include <string_view>

namespace zq::editor {

enum class EditorColour {
    Text,      // the text rows 1-19
    Summary,   // the command summary, rows 20-24
};

class EditorView {
public:
    virtual ~EditorView() = default;
    // Text for the rows 1-19 and the cursor.
    virtual void send(std::string_view ansi) = 0;
    // The command summary rows, which the local screen keeps for the sysop's status area.
    virtual void send_summary(std::string_view ansi) = 0;
    virtual void colour(EditorColour colour) = 0;
    // A notice stays this long before its row is drawn again.
    virtual void pause_ms(int milliseconds) = 0;
};

}  // namespace zq::editor
