#pragma once
// Console switches and the state of the local screen services.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "console/transfer_window.h"

namespace zq::console {

struct ConsoleState {
    bool keyboard_on = true;
    bool sysop_available = false;
    bool delayed_exit = false;
    bool printer_on = false;
    bool logging_on = true;
    bool chat_mode = false;
    bool transfer_running = false;
    bool redraw_status = false;        // the status area wants redrawing
    std::string comlog_last_caller;
    // BIOS key codes typed at the console and not yet taken (low byte ASCII, or 0 and the scan code).
    std::deque<std::uint16_t> local_keys;
    TransferWindow transfer;

    // The text printed with console_print since the screen was last cleared (bounded).
    std::string transcript;
    // True while the screen buffer is drawn on the sysop's terminal.
    bool drawn_on_terminal = false;
    // Ends the terminal drawing (set by whoever started it).
    std::function<void()> shutdown_terminal;
};

}  // namespace zq::console
