/*
 * Waits for keys at the sysop's console and builds edited lines from them. read_console_line takes
 * each key from wait_console_key, which keeps polling the console between waits.
 */
#include "io/console_input.h"

#include <poll.h>

#include <span>

#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::io {

std::uint8_t wait_console_key(Node& node) {
    for (;;) {
        console::console_poll(node);
        while (auto key = console::console_take_key(node)) {
            // A low byte of 0 marks an extended key; it is dropped and the next one taken.
            if ((*key & 0xFF) != 0) return static_cast<std::uint8_t>(*key & 0xFF);
        }
        int fd = console::console_input_fd(node);
        // Without an input to wait on, Enter ends the dialogue instead of blocking it for ever.
        if (fd < 0) return 13;
        pollfd watch{fd, POLLIN, 0};
        node.clock.wait(std::span(&watch, 1),
                        console::console_next_deadline_ms(node, node.clock.monotonic_ms() + 60'000));
    }
}

std::string read_console_line(Node& node, std::size_t maximum, bool echo) {
    std::string line;
    for (;;) {
        std::uint8_t key = wait_console_key(node);
        if (key == 13) break;
        if (key == 8 || key == 127) {
            if (!line.empty()) {
                line.pop_back();
                // At column 0 the character leaves the line but the screen stays as it is.
                if (echo && node.screen.cursor_column() > 0) {
                    int row = node.screen.cursor_row();
                    int column = node.screen.cursor_column() - 1;
                    node.screen.put_cell(row, column, ' ', 0x07);
                    node.screen.set_cursor(row, column);
                }
            }
        } else if (key >= 32 && key < 127 && line.size() < maximum) {
            line.push_back(static_cast<char>(key));
            if (echo) console::console_print(node, std::string(1, static_cast<char>(key)));
        }
    }
    console::console_print(node, "\n");
    return line;
}

}  // namespace zq::io
