#include "editor/full_screen_editor.h"

#include <algorithm>
#include <string>

#include "editor/editor_keys.h"
#include "editor/editor_model.h"
#include "editor/quote_text.h"
#include "io/caller_input.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/colour.h"
#include "io/text_format.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::editor {

namespace {

constexpr std::string_view kClearScreen = "\x1b[2J";
// Writing a message takes thought: the editor never times out sooner than this.
constexpr int kMinimumIdleSeconds = 90;
// The caller-log code of a caller who left the editor idle until the call ended.
constexpr char kLogTimeOut = 'T';

// The caller's terminal, and the local screen's mirror of rows 1-19. The editor is offered to
// callers who said they use ANSI, so it draws whatever the caller's settings say.
class NodeView final : public EditorView {
public:
    explicit NodeView(Node& node) : node_(node) {}

    void send(std::string_view ansi) override { io::put_text(node_, ansi); }
    void send_summary(std::string_view ansi) override { io::send_to_caller_only(node_, ansi); }
    void colour(EditorColour colour) override {
        int code = colour == EditorColour::Text ? io::kColourListing1 : io::kColourListing2;
        std::string sequence = "\x1b[";
        sequence += io::colour_text(node_.config, code).substr(0, 16);
        sequence += 'm';
        io::put_text(node_, sequence);
    }
    void pause_ms(int milliseconds) override {
        io::flush_output(node_);
        node_.clock.sleep_ms(milliseconds);
    }

private:
    Node& node_;
};

EditorOutcome outcome_of(Node& node, io::ScreenKeyStatus status) {
    if (status != io::ScreenKeyStatus::TimedOut) return EditorOutcome::Disconnected;
    int idle_seconds = std::max<int>(node.config.max_idle_seconds, kMinimumIdleSeconds);
    io::comlog_write(node, kLogTimeOut, io::format_text("Time Out-No Activity for %d seconds-Disconnect", idle_seconds));
    return EditorOutcome::TimedOut;
}

// One key of the editor: the ^K and ^Q pairs and the caller's escape sequences assembled, the
// bytes of a sequence each given a short pause to arrive.
struct KeyRead {
    std::optional<Key> key;
    io::ScreenKeyStatus status = io::ScreenKeyStatus::Key;
};

KeyRead feed(KeyDecoder& decoder, std::uint16_t code) {
    if ((code & 0xFF) == 0) return {decoder.feed_extended(static_cast<std::uint8_t>(code >> 8))};
    return {decoder.feed(static_cast<std::uint8_t>(code & 0xFF))};
}

KeyRead read_key(Node& node, KeyDecoder& decoder) {
    io::ScreenKey typed = io::get_screen_key(node, io::KeyMode::Wait, kMinimumIdleSeconds);
    if (typed.status != io::ScreenKeyStatus::Key) return {std::nullopt, typed.status};
    KeyRead read = feed(decoder, typed.code);
    while (!read.key && decoder.in_sequence()) {
        typed = io::get_screen_key(node, io::KeyMode::NoWait);
        if (typed.status == io::ScreenKeyStatus::None) {
            node.clock.sleep_ms(KeyDecoder::kSequencePauseMs);
            typed = io::get_screen_key(node, io::KeyMode::NoWait);
        }
        if (typed.status == io::ScreenKeyStatus::None) {
            decoder.timeout();
            break;
        }
        if (typed.status != io::ScreenKeyStatus::Key) return {std::nullopt, typed.status};
        read = feed(decoder, typed.code);
    }
    return read;
}

void show_note(Node& node) {
    io::put_text(node, kClearScreen);
    io::put_line(node, "Note:");
    io::put_line(node, "Block Operators Operate on a LINE basis, and Marked Blocks are Not");
    io::put_line(node, "Displayed Any Differently from Other Text - Use With Caution");
    io::put_text(node, io::kEnterPrompt);
}

EditorOutcome run(Node& node, EditorModel& model, std::vector<std::string>& lines) {
    NodeView view(node);
    show_note(node);
    io::ScreenKey answer = io::get_screen_key(node, io::KeyMode::Wait, kMinimumIdleSeconds);
    if (answer.status != io::ScreenKeyStatus::Key) return outcome_of(node, answer.status);

    view.colour(EditorColour::Summary);
    io::put_text(node, kClearScreen);
    model.draw(view);

    KeyDecoder decoder;
    for (;;) {
        KeyRead read = read_key(node, decoder);
        if (read.status != io::ScreenKeyStatus::Key) {
            lines = model.saved_lines();
            return outcome_of(node, read.status);
        }
        if (!read.key) continue;
        switch (model.press(*read.key, view)) {
        case KeyResult::Continue: break;
        case KeyResult::Save:
            lines = model.saved_lines();
            io::put_text(node, kClearScreen);
            return EditorOutcome::Save;
        case KeyResult::Abandon:
            lines = model.saved_lines();
            io::put_text(node, kClearScreen);
            return EditorOutcome::Abandon;
        case KeyResult::NotMine:
            // The sysop's own keys, typed at the console during a remote call.
            if (!node.call.local_session) node.hooks.sysop_key(node, scan_of(*read.key));
            break;
        }
    }
}

}  // namespace

EditorOutcome full_screen_edit(Node& node, std::vector<std::string>& lines, const EditorContext& context) {
    EditorModel model(context.quote ? quote_text(context.answered_text, context.max_lines) : lines, context.max_lines);
    // The editor's screen is drawn in many small pieces; a key typed meanwhile is the next
    // command, never a listing abort.
    bool no_abort = node.term.no_abort;
    node.term.no_abort = true;
    EditorOutcome outcome = run(node, model, lines);
    node.term.no_abort = no_abort;
    io::flush_output(node);
    console::console_clear_caller_area(node);
    return outcome;
}

}  // namespace zq::editor
