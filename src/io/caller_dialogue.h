#pragma once
// The caller-dialogue interface: everything a dialogue says to the caller and asks of them,
// without the Node. Dialogues (reading and writing mail, the file section, comments, the sysop
// menu, ...) are written against it, so their logic runs in a test on a scripted fake
// (tests/support/scripted_dialogue.h) and on line through NodeDialogue (io/node_dialogue.h).
//
// Contract:
// - Output goes to the caller (and, on line, the local screen, capture log and printer).
// - put_line_paged counts lines for the pager; once the caller answers "N" at the pager, or
//   aborts with Ctrl-C/Ctrl-K, output_stopped() is true and further output is dropped until
//   start_listing() or the next question.
// - Every question clears a stopped listing first, so a prompt is always seen.
// - When the caller has gone, connected() is false and every question returns its empty answer
//   (ask: "", ask_yes_no: 0, ask_number: 0, get_key: CR), so every dialogue runs out by itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/caller_input.h"
#include "io/colour.h"

namespace zq::io {

class CallerDialogue {
public:
    virtual ~CallerDialogue() = default;

    // Carrier present (or a local session).
    virtual bool connected() = 0;

    // Text without a line end; text and a line end; a line end.
    virtual void put_text(std::string_view text) = 0;
    virtual void put_line(std::string_view text) = 0;
    virtual void new_line() = 0;
    // Text and a line end, counted by the pager (which may stop the output).
    virtual void put_line_paged(std::string_view text) = 0;
    // A listing starts: the pager's count from zero and no stop pending.
    virtual void start_listing() = 0;
    // The caller stopped the listing that is running ("N" at the pager, Ctrl-C, Ctrl-K).
    virtual bool output_stopped() = 0;

    // One of the configured colours (io::Colour codes); clearing the caller's screen.
    virtual void set_colour(int code) = 0;
    virtual void clear_screen() = 0;

    // The answer to prompt (a stacked ";" answer when one waits), at most maximum characters.
    virtual std::string ask(std::string_view prompt, std::size_t maximum, Echo echo) = 0;
    // The first character of a short answer, upper-cased; 0 for an empty answer.
    virtual char ask_yes_no(std::string_view prompt) = 0;
    // A number from 0 to largest (asking again on anything else), 0 for an empty answer or a
    // caller who has gone, -1 for "?".
    virtual std::int32_t ask_number(std::string_view prompt, std::int32_t largest) = 0;
    // One key (NoWait: 0 when none is waiting).
    virtual std::uint8_t get_key(KeyMode mode) = 0;
    // "Depress [Enter]" and the wait for Enter.
    virtual void wait_for_enter() = 0;
};

}  // namespace zq::io
