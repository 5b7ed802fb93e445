// Any key stream into the full-screen editor: whatever the caller and the sysop type, the model
// keeps its slots, their lengths, the cursor, the window and the block markers in bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "editor/editor_keys.h"
#include "editor/editor_model.h"

namespace {

using namespace zq::editor;

class NullView final : public EditorView {
public:
    void send(std::string_view) override {}
    void send_summary(std::string_view) override {}
    void colour(EditorColour) override {}
    void pause_ms(int) override {}
};

void check(const EditorModel& model, std::size_t max_lines) {
    const auto& slots = model.slots();
    if (slots.size() != max_lines) std::abort();
    for (const auto& line : slots) {
        if (line.size() > kSlotLength) std::abort();
    }
    int lines = static_cast<int>(max_lines);
    int rows = std::min(kWindowRows, lines);
    if (model.line() < 0 || model.line() >= lines) std::abort();
    if (model.column() < 0 || model.column() > kMaxColumn) std::abort();
    if (model.window_top() < 0 || model.window_top() > lines - rows) std::abort();
    if (model.line() < model.window_top() || model.line() >= model.window_top() + rows) std::abort();
    for (int marker : {model.block_start(), model.block_end()}) {
        if (marker < -1 || marker >= lines) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the number of slots (few, to reach the edges often); 0xFF before a
    // byte makes it the scan code of a sysop's extended key.
    std::size_t max_lines = data[0] % 40 + 1;
    EditorModel model({}, max_lines);
    NullView view;
    KeyDecoder decoder;
    for (std::size_t i = 1; i < size; ++i) {
        std::optional<Key> key;
        if (data[i] == 0xFF && i + 1 < size) key = decoder.feed_extended(data[++i]);
        else key = decoder.feed(data[i]);
        if (!key) continue;
        model.press(*key, view);
        check(model, max_lines);
    }
    auto saved = model.saved_lines();
    if (saved.empty() || saved.size() > max_lines) std::abort();
    return 0;
}
