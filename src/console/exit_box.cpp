/*
 * Puts a confirmation box over whatever the screen shows, reads one answer and either carries on
 * or ends the program. The cells under the box and the cursor position are saved before drawing
 * and put back before the answer is acted on, so declining leaves no trace on the screen. Agreeing
 * clears the screen, saves a connected caller's record and goes on to the shutdown.
 */
#include "console/exit_box.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "console/status_area.h"
#include "io/caller_output.h"
#include "io/console_input.h"
#include "node/console_poll.h"
#include "node/exit.h"
#include "node/node.h"
#include "users/user_file.h"

namespace zq::console {

namespace {
// Code page 437 double-line box, 48 cells wide.
constexpr std::string_view kBox[] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA                                              \xBA",
    "\xBA           Program Exit Requested...          \xBA",
    "\xBA            Are You Sure (y/N)?               \xBA",
    "\xBA                                              \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
};

// The sysop's answer: the key typed, or the last of several typed at once.
std::uint8_t read_answer(Node& node) {
    // Blocks for the first key, then polls once and drains the queue, so that no typed-ahead key
    // is left for the code that runs next. Codes with a zero low byte (function and cursor keys)
    // do not replace the answer: "n", "y" and an arrow key give 'Y'.
    std::uint8_t answer = io::wait_console_key(node);
    console_poll(node);
    while (auto key = console_take_key(node)) {
        if ((*key & 0xFF) != 0) answer = static_cast<std::uint8_t>(*key & 0xFF);
    }
    return static_cast<std::uint8_t>(std::toupper(answer));
}
}  // namespace

void draw_exit_box(Node& node) {
    const std::uint8_t attribute = local_attribute(node, node.config.local_status_colour, Shade::Value);
    for (int line = 0; line < static_cast<int>(std::size(kBox)); ++line)
        node.screen.write_text(kExitBoxTop + line, kExitBoxLeft, kBox[line], attribute);
    node.screen.set_cursor(kExitAnswerRow, kExitAnswerColumn);
}

void confirm_exit(Node& node) {
    auto& screen = node.screen;
    const int cursor_row = screen.cursor_row();
    const int cursor_column = screen.cursor_column();
    std::vector<std::uint8_t> saved(
        platform::ScreenBuffer::rect_bytes(kExitBoxTop, kExitBoxLeft, kExitBoxBottom, kExitBoxRight));
    // Must come before draw_exit_box(), or the box itself would be saved and restored.
    screen.save_rect(kExitBoxTop, kExitBoxLeft, kExitBoxBottom, kExitBoxRight, saved);

    draw_exit_box(node);

    const std::uint8_t attribute = local_attribute(node, node.config.local_status_colour, Shade::Value);
    std::uint8_t answer = read_answer(node);
    // Control codes such as Enter are not echoed; they still count as an answer other than 'Y'.
    if (answer >= 32 && answer < 127) screen.put_cell(kExitAnswerRow, kExitAnswerColumn, answer, attribute);

    screen.restore_rect(kExitBoxTop, kExitBoxLeft, kExitBoxBottom, kExitBoxRight, saved);
    screen.set_cursor(cursor_row, cursor_column);
    if (answer != 'Y') return;

    screen.clear(0x07);
    screen.set_cursor(0, 0);
    // The caller's call so far is kept, as at the end of any call; a SIGTERM meanwhile
    // must not start a second exit from inside this one.
    node.console.shutting_down = true;
    // With no caller connected there is no call to save, and the record is left alone.
    if (io::caller_connected(node)) {
        io::flush_output(node);
        users::update_user(node, true);
    }
    core::exit_shutdown(node);
}

}  // namespace zq::console
