#pragma once
// The engine behind display_file: takes the text in pieces and sends it to the caller with the
// pager, ANSI handling, pause commands, listing colours and, for message text, the echo-mail and
// keyboard-reassignment filters. It never needs more than kLookahead bytes beyond the one it is
// at, so a file is read through a small buffer of the display's own.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/display_file.h"

namespace zq {
struct Node;
}

namespace zq::io {

class TextDisplay {
public:
    static constexpr std::size_t kLookahead = 16;
    static constexpr std::size_t kMaxSequence = 64;

    TextDisplay(Node& node, TextSource source) : node_(node), source_(source) {}

    // Shows bytes and returns how many were taken. Unless at_end, the last few bytes may be left
    // for the next call (carried in front of the next piece), so that a pause command or an ANSI
    // clear split across pieces is still seen whole.
    std::size_t show(std::span<const std::uint8_t> bytes, bool at_end);
    // The end of the text: an unfinished ANSI sequence is sent (sysop files) or dropped (messages).
    void finish();
    // True after Ctrl-Z, an abort, the pager's "N", or the caller's loss.
    bool finished() const { return finished_; }

private:
    enum class Sequence {
        None,      // plain text
        Escape,    // after ESC
        Control,   // after ESC "[": parameters up to the final byte
        String,    // inside a quoted string of a message's control sequence
        Other,     // after ESC and another byte: up to a final letter
    };

    bool stopped();
    bool sequence_byte(std::uint8_t byte);
    void complete_sequence(std::uint8_t final_byte);
    void abandon_sequence();
    void character(std::uint8_t byte);
    void visible(std::uint8_t byte);
    void due();
    void pause_prompt();
    void line_done();

    Node& node_;
    TextSource source_;
    bool finished_ = false;
    bool at_line_start_ = true;
    bool after_carriage_return_ = false;   // message text: the LF that follows CR was sent already
    int column_ = 0;
    bool listing_ = false;
    Sequence sequence_state_ = Sequence::None;
    std::string sequence_;
    std::uint8_t quote_ = 0;
};

}  // namespace zq::io
