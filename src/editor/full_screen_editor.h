#pragma once
// The full-screen message editor for ANSI callers: 19 rows of text above a five-row command
// summary, WordStar control keys (with the ^K and ^Q pairs), cursor keys from the caller's
// terminal and from the sysop's keyboard, line blocks, reform and quoting of the answered
// message. It edits a list of lines and leaves the saving to message entry, which writes the
// lines as the line editor's would be written.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
struct Node;
}

namespace zq::editor {

struct EditorContext {
    // The configuration's max_message_lines: the number of line slots (at least one is kept).
    std::size_t max_lines = 99;
    // Start from answered_text quoted with ">" (network control lines left out) instead of lines.
    bool quote = false;
    // The message being answered, its lines ended by CR as the message base keeps them.
    std::string_view answered_text;
};

enum class EditorOutcome {
    Save,           // ^KD: lines holds the message, trailing blanks gone, at least one line
    Abandon,        // ^KQ: nothing is to be written
    TimedOut,       // the caller was idle too long and the call was ended
    Disconnected,   // the caller is gone
};

// Runs the editor on the node's caller. Without the quote flag the editor starts from `lines`
// (message entry hands an empty list for a new message). On Save the lines are what to write;
// on any other outcome they hold
// the text as it stood, in the same form.
EditorOutcome full_screen_edit(Node& node, std::vector<std::string>& lines, const EditorContext& context);

}  // namespace zq::editor
