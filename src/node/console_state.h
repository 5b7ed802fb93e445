#pragma once
// Console switches and the state of the local screen services.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "node/transfer_window.h"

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
    bool sysop_next = false;           // the sysop logs on next (the wait for calls acts on it)
    // Set by the wait for calls (and terminal mode without carrier): the waiting loop reads
    // the console keys itself, so the poll leaves them queued.
    bool node_idle = false;
    bool terminal_mode = false;
    int stats_page = 0;                // page of 18 recent callers on the waiting screen, 0-4
    bool waiting_screen_stale = false; // the waiting screen wants redrawing
    // Keys still to be typed from a function-key macro.
    std::string key_macro_text;
    std::size_t key_macro_position = 0;
    // Once the status area was drawn it is kept current during calls (see console_poll).
    bool status_shown = false;
    std::int64_t status_drawn_ms = 0;
    // Guards: a sysop key's own dialogue reads keys without dispatching further hot keys,
    // and the shutdown path runs once however many waits it passes through.
    bool in_sysop_key = false;
    // Set while a full-screen view (the message editor) reads keys: console_take_key then
    // returns the extended keys typed for the caller instead of acting on them.
    bool extended_keys_wanted = false;
    bool shutting_down = false;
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
