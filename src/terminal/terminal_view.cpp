/*
 * Draws the local side of terminal mode and reads the sysop's keys. Text and remote bytes are fed
 * one at a time to the ANSI mirror, whose window ends above the status row, with a check of the
 * cursor row after each. enter_terminal_screen sets that window, so it has to run before such
 * output. Boxes bypass the mirror and write screen cells directly, so they save the cells and the
 * cursor and put both back.
 */
#include "terminal/terminal_view.h"

#include "node/console_poll.h"
#include "node/node.h"
#include "node/screen_windows.h"
#include "platform/key_decoder.h"

namespace zq::terminal {
namespace {

constexpr std::uint8_t kBoxAttribute = 0x1F;
constexpr int kStatusRow = platform::ScreenBuffer::kRows - 1;

}  // namespace

// Only output that reached the status row needs the line check: at the top left it would show
// the banner again, in the middle of whatever the remote side is drawing there.
void keep_above_status(Node& node, const io::TerminalModeStatus& status) {
    if (node.screen.cursor_row() >= kStatusRow) io::terminal_line_check(node, status);
}

// The check runs after each character, because the cursor can reach the status row part-way
// through a text.
void show(Node& node, const io::TerminalModeStatus& status, std::string_view text) {
    for (char c : text) {
        node.term.mirror.feed(c);
        keep_above_status(node, status);
    }
}

void show_remote(Node& node, const io::TerminalModeStatus& status, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        node.term.mirror.feed(static_cast<char>(byte));
        keep_above_status(node, status);
    }
}

void clear_window(Node& node, const io::TerminalModeStatus& status) {
    node.screen.fill(0, 0, platform::ScreenBuffer::kRows - 2, platform::ScreenBuffer::kColumns - 1, ' ',
                     platform::AnsiMirror::kDefaultAttribute);
    node.term.mirror.reset();
    node.term.mirror.move_cursor(0, 0);
    io::terminal_status_line(node, status);
}

// Keys still queued when the input closes are delivered first; the substitute ESC comes only after
// them.
std::uint16_t next_key(Node& node) {
    // A console that can give no more keys ends each dialogue as ESC would, never as a key that
    // keeps it asking.
    if (console::console_input_fd(node) < 0 && !console::console_key_waiting(node)) return platform::key::kEscape;
    return console::console_get_key(node);
}

// Clears the screen without drawing a status line; that is left to the caller.
void enter_terminal_screen(Node& node) {
    platform::TextWindow window;
    window.top = 0;
    window.bottom = platform::ScreenBuffer::kRows - 2;
    node.term.mirror.reset();
    node.term.mirror.set_window(window);
    node.screen.clear(platform::AnsiMirror::kDefaultAttribute);
    node.term.mirror.move_cursor(0, 0);
}

std::string read_line(Node& node, std::size_t maximum) {
    console::EditField field;
    field.max_length = static_cast<int>(std::min<std::size_t>(maximum, console::EditField::kLongest));
    console::KeySource keys = [&node]() -> std::optional<std::uint16_t> { return next_key(node); };
    // A cancelled edit and Enter on an empty line both return an empty string, so callers can't
    // tell them apart.
    if (console::screen_edit_field(node.screen, field, keys) != 0) return {};
    return field.text.substr(0, static_cast<std::size_t>(field.length));
}

// The cells and the cursor are saved before anything is drawn. Boxes that overlap must go in
// reverse order of creation, or an older copy is put back over a newer box.
Box::Box(Node& node, int top, int left, int bottom, int right, std::string_view title)
    : node_(node), top_(top), left_(left), bottom_(bottom), right_(right),
      saved_(platform::ScreenBuffer::rect_bytes(top, left, bottom, right)),
      cursor_row_(node.screen.cursor_row()), cursor_column_(node.screen.cursor_column()) {
    platform::ScreenBuffer& screen = node.screen;
    screen.save_rect(top, left, bottom, right, saved_);
    screen.fill(top, left, bottom, right, ' ', kBoxAttribute);
    for (int column = left + 1; column < right; ++column) {
        screen.put_cell(top, column, 0xCD, kBoxAttribute);
        screen.put_cell(bottom, column, 0xCD, kBoxAttribute);
    }
    for (int row = top + 1; row < bottom; ++row) {
        screen.put_cell(row, left, 0xBA, kBoxAttribute);
        screen.put_cell(row, right, 0xBA, kBoxAttribute);
    }
    screen.put_cell(top, left, 0xC9, kBoxAttribute);
    screen.put_cell(top, right, 0xBB, kBoxAttribute);
    screen.put_cell(bottom, left, 0xC8, kBoxAttribute);
    screen.put_cell(bottom, right, 0xBC, kBoxAttribute);
    if (!title.empty()) text(1, title);
}

Box::~Box() {
    node_.screen.restore_rect(top_, left_, bottom_, right_, saved_);
    node_.screen.set_cursor(cursor_row_, cursor_column_);
}

void Box::text(int row, std::string_view text) {
    // One blank column stays free inside each side of the frame: a box from column 4 to 75 takes
    // text in columns 6 to 73, 68 characters, and the rest is cut.
    const int width = right_ - left_ - 3;
    if (row <= 0 || top_ + row >= bottom_ || width <= 0) return;
    node_.screen.write_text(top_ + row, left_ + 2, text.substr(0, static_cast<std::size_t>(width)), kBoxAttribute);
}

// Column 0 is where text starts; the caller keeps the position inside the box.
void Box::cursor(int row, int column) { node_.screen.set_cursor(top_ + row, left_ + 2 + column); }

}  // namespace zq::terminal
