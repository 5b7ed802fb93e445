#pragma once
// The caller's terminal as this call knows it, the switches that listings use to pause and abort
// output, the type-ahead, and the buffers between the dialogues and the line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "node/capture_log.h"
#include "node/printer_output.h"
#include "platform/ansi_mirror.h"
#include "platform/screen_buffer.h"

namespace zq::io {

inline constexpr std::size_t kStackedInputLength = 128;

// Where an ESC sequence typed by the caller stands (cursor keys are decoded, the rest swallowed).
enum class KeySequence {
    None,      // plain keys
    Escape,    // ESC seen, waiting for "["
    Bracket,   // ESC "[" seen, waiting for the final letter
};

struct TerminalState {
    explicit TerminalState(platform::ScreenBuffer& screen) : mirror(screen) {}

    // The caller's terminal: reset for every call, then set from the caller's record.
    std::uint8_t line_feeds = 10;       // 10: send LF after CR, 0: do not
    std::uint8_t prompt_bell = 0;       // 7: a bell before every input prompt
    std::int16_t screen_length = 24;
    bool ansi_on = false;
    std::uint8_t backspace_char = 8;
    std::uint8_t enter_char = 13;
    bool force_upper = false;
    bool plain_characters = false;      // the caller's terminal shows nothing above 127: send "!"
    bool listing_colour = false;        // a file listing asked for its three column colours

    // Output control of listings.
    bool output_suppressed = false;     // the caller said "N" or aborted: output is dropped
    bool output_abortable = true;       // Ctrl-C / Ctrl-K typed during output abort it
    bool no_abort = false;              // output cannot be aborted; the pager's "N" is ignored
    bool output_aborted = false;        // an abort happened in the listing that was running
    int page_line_count = 0;            // lines since the last pager prompt
    bool no_stacking = false;           // ";" is an ordinary character in answers
    bool raw_input = false;             // get_key accepts every non-zero byte
    bool key_text_feeding = false;      // the sysop's function-key text is being fed in as keys
    bool transfer_pacing = false;       // wait_modem_char waits for a byte instead of looking once

    // Type-ahead: what the caller typed beyond the current answer.
    std::string stacked_input;
    bool wrapped = false;               // the last input line ended by word wrap at column 79

    // Input decoding.
    KeySequence key_sequence = KeySequence::None;

    // The local screen's view of the caller's text (rows 0-18, or two halves in chat: ChatScreen).
    platform::AnsiMirror mirror;

    // Output on its way to the line and its copies.
    std::string line_output;            // flushed before every wait for input and when large
    int key_check_countdown = 1024;     // characters until put_char looks for Ctrl-C / Ctrl-S
    CaptureLog capture;
    PrinterOutput printer;
};

}  // namespace zq::io
