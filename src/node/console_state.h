#pragma once
// Console switches and the state of the local screen services.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>


namespace zq::console {

// The transfer status window: what every built-in protocol reports while a file moves, and the
// screen rectangle the window covers, kept to be put back when the batch ends.
struct TransferWindow {
    static constexpr std::size_t kSaveBytes = 2000;

    std::string xfer_protocol;                    // "Xmodem", "1K-Xmodem", ... (13 shown)
    std::uint8_t xfer_direction = 0;              // 1 = upload, else download
    std::string xfer_filename;                    // 8.3 name (13 shown)
    std::string xfer_caller_program = "Unknown";  // the remote program, once a protocol learns it (14 shown)
    std::uint16_t xfer_files_total = 0;           // files requested in this batch
    std::uint16_t xfer_file_index = 0;            // current file of the batch, from 1
    std::uint16_t xfer_block_size = 0;            // bytes per block
    std::uint32_t xfer_blocks_total = 0;          // blocks in the file, 0 = unknown
    std::uint32_t xfer_block = 0;                 // current block
    std::uint16_t xfer_errors = 0;
    std::string xfer_status;                      // last status text (9 shown)
    std::int32_t xfer_estimate = -1;              // estimated seconds for the file, negative = unknown
    std::int64_t xfer_start = 0;                  // start time of the file in seconds, 0 = not started

    // The cells under the window (columns 3-78, rows 1-11 counted from 1); allocated on the
    // first open, freed by the close.
    std::vector<std::uint8_t> save_buffer;
    bool screen_saved = false;
};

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
