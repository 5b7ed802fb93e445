/*
 * Runs a pop-up dialogue on the local screen that asks for a log file name, confirms an overwrite
 * and starts the capture. It draws on node.screen directly, so nothing of it is sent to the
 * caller. open_capture_log saves the cells under the window and the cursor, loops over read_name
 * until a name is settled or given up, and puts both back at the end.
 */
#include "io/capture_prompt.h"

#include <array>
#include <filesystem>
#include <vector>

#include "io/caller_output.h"
#include "io/console_input.h"
#include "node/capture_log.h"
#include "node/node.h"

namespace zq::io {

namespace {

// Must stay within the 48 characters that draw_line shows; at 40 the cursor stands at column 56 at
// most, inside the border at 65.
constexpr std::size_t kNameLength = 40;

// The dialogue's window on the local screen.
constexpr int kTop = 8;
constexpr int kLeft = 14;
constexpr int kBottom = 14;
constexpr int kRight = 65;
constexpr std::uint8_t kWindowAttribute = 0x1F;

void draw_line(Node& node, int row, std::string_view text) {
    // Blanks the row's inside first, so a shorter text leaves no rest of the longer one.
    node.screen.fill(row, kLeft + 1, row, kRight - 1, ' ', kWindowAttribute);
    // The cut is 65 - 14 - 3 = 48 characters: from column 16 the text ends at 63, one blank short
    // of the border.
    node.screen.write_text(row, kLeft + 2, text.substr(0, static_cast<std::size_t>(kRight - kLeft - 3)),
                           kWindowAttribute);
}

void draw_window(Node& node) {
    platform::ScreenBuffer& screen = node.screen;
    screen.fill(kTop, kLeft, kBottom, kRight, ' ', kWindowAttribute);
    for (int column = kLeft + 1; column < kRight; ++column) {
        screen.put_cell(kTop, column, 0xCD, kWindowAttribute);
        screen.put_cell(kBottom, column, 0xCD, kWindowAttribute);
    }
    for (int row = kTop + 1; row < kBottom; ++row) {
        screen.put_cell(row, kLeft, 0xBA, kWindowAttribute);
        screen.put_cell(row, kRight, 0xBA, kWindowAttribute);
    }
    screen.put_cell(kTop, kLeft, 0xC9, kWindowAttribute);
    screen.put_cell(kTop, kRight, 0xBB, kWindowAttribute);
    screen.put_cell(kBottom, kLeft, 0xC8, kWindowAttribute);
    screen.put_cell(kBottom, kRight, 0xBC, kWindowAttribute);
    // Written after the top edge, which it partly covers.
    screen.write_text(kTop, kLeft + 2, " Open a Log File ", kWindowAttribute);
    draw_line(node, kTop + 1, " The Caller is Paused!!");
    draw_line(node, kTop + 2, "Enter the Name of the Log File to Use:");
}

// Reads a name in the window's field row; empty when the sysop gives none (or presses ESC).
std::string read_name(Node& node) {
    constexpr int row = kTop + 3;
    std::string name;
    for (;;) {
        draw_line(node, row, name);
        node.screen.set_cursor(row, kLeft + 2 + static_cast<int>(name.size()));
        std::uint8_t key = wait_console_key(node);
        if (key == 13) return name;
        if (key == 27) return {};
        if (key == 8 || key == 127) {
            if (!name.empty()) name.pop_back();
        } else if (key >= 32 && key < 127 && name.size() < kNameLength) {
            name.push_back(static_cast<char>(key));
        }
    }
}

}  // namespace

void open_capture_log(Node& node, bool terminal_mode) {
    if (!caller_connected(node) && !terminal_mode) return;
    // The dialogue blocks on the sysop's keys, so collected line output is sent first instead of
    // waiting until it ends.
    flush_output(node);
    // The saved rectangle uses the same four bounds as draw_window; a window drawn outside them
    // would stay on the screen.
    std::vector<std::uint8_t> saved(platform::ScreenBuffer::rect_bytes(kTop, kLeft, kBottom, kRight));
    node.screen.save_rect(kTop, kLeft, kBottom, kRight, saved);
    int cursor_row = node.screen.cursor_row();
    int cursor_column = node.screen.cursor_column();
    draw_window(node);

    for (;;) {
        std::string name = read_name(node);
        // ESC and an empty name both end the dialogue without a capture.
        if (name.empty()) break;
        std::error_code error;
        std::filesystem::path path = node.paths.to_host(name);
        // With the error_code overload a failed test throws nothing and counts as "not there",
        // which leaves the verdict to start_capture.
        if (std::filesystem::exists(path, error)) {
            draw_line(node, kTop + 4, "File Exists - Overwrite (Y/N)?");
            std::uint8_t answer = wait_console_key(node);
            draw_line(node, kTop + 4, "");
            // Any key but Y keeps the file and asks for a new name, starting from an empty field.
            if (answer != 'Y' && answer != 'y') continue;
            std::filesystem::remove(path, error);
        }
        if (!start_capture(node, name)) {
            draw_line(node, kTop + 4, "Unable to Open File - Depress [Enter]");
            wait_console_key(node);
        }
        // A failed start ends the dialogue too, once the sysop has pressed a key.
        break;
    }

    node.screen.restore_rect(kTop, kLeft, kBottom, kRight, saved);
    node.screen.set_cursor(cursor_row, cursor_column);
}

}  // namespace zq::io
