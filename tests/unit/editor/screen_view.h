#pragma once
// The editor's drawing on a whole 80x25 screen, as the caller's terminal would show it, with the
// notices caught while they stand and the bells counted.
#include <string>
#include <vector>

#include "editor/editor_keys.h"
#include "editor/editor_model.h"
#include "editor/editor_view.h"
#include "platform/ansi_mirror.h"
#include "platform/screen_buffer.h"
#include "text_matchers.h"

namespace zq::editor {

class ScreenView final : public EditorView {
public:
    ScreenView() : mirror_(screen_, platform::TextWindow{}) {}

    void send(std::string_view ansi) override { feed(ansi); }
    void send_summary(std::string_view ansi) override { feed(ansi); }
    void colour(EditorColour) override {}
    void pause_ms(int) override { notices.push_back(row(screen_.cursor_row() + 1)); }

    // Screen row counted from 1 as the editor addresses it, trailing blanks removed.
    std::string row(int row) const { return testing::screen_row(screen_, row - 1); }
    int cursor_row() const { return screen_.cursor_row() + 1; }
    int cursor_column() const { return screen_.cursor_column() + 1; }

    std::vector<std::string> notices;
    int bells = 0;

private:
    void feed(std::string_view ansi) {
        for (char c : ansi) {
            if (c == '\a') ++bells;
            else mirror_.feed(c);
        }
    }

    platform::ScreenBuffer screen_;
    platform::AnsiMirror mirror_;
};

// Bytes typed as a caller types them, through the key decoder into the model.
inline KeyResult type_into(EditorModel& model, ScreenView& view, std::string_view typed) {
    KeyDecoder decoder;
    KeyResult result = KeyResult::Continue;
    for (char c : typed) {
        auto key = decoder.feed(static_cast<std::uint8_t>(c));
        if (!key) continue;
        result = model.press(*key, view);
        if (result == KeyResult::Save || result == KeyResult::Abandon) break;
    }
    return result;
}

}  // namespace zq::editor
