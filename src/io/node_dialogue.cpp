/*
 * Forwards the dialogue's calls to the free input and output functions, adding the node;
 * start_listing and output_stopped work on the flags in node.term themselves. The io:: prefix is
 * required where names match: an unqualified put_line would find the member, which takes no node.
 */
#include "io/node_dialogue.h"

#include "io/ask.h"
#include "io/caller_output.h"
#include "node/node.h"

namespace zq::io {

bool NodeDialogue::connected() { return caller_connected(node_); }
void NodeDialogue::put_text(std::string_view text) { io::put_text(node_, text); }
void NodeDialogue::put_line(std::string_view text) { io::put_line(node_, text); }
void NodeDialogue::new_line() { io::new_line(node_); }
void NodeDialogue::put_line_paged(std::string_view text) { io::put_line_paged(node_, text); }

// Clears what an earlier listing left behind; otherwise output_stopped would still report that
// listing as aborted.
void NodeDialogue::start_listing() {
    auto& term = node_.term;
    term.page_line_count = 0;
    term.output_suppressed = false;
    term.output_aborted = false;
}

// A lost caller counts as stopped, so a listing loop that tests this also ends on a hang-up.
bool NodeDialogue::output_stopped() {
    return node_.term.output_suppressed || node_.term.output_aborted || !caller_connected(node_);
}

void NodeDialogue::set_colour(int code) { io::set_colour(node_, code); }
void NodeDialogue::clear_screen() { io::clear_screen(node_); }

std::string NodeDialogue::ask(std::string_view prompt, std::size_t maximum, Echo echo) {
    return io::ask(node_, prompt, maximum, echo);
}
char NodeDialogue::ask_yes_no(std::string_view prompt) { return io::ask_yes_no(node_, prompt); }
std::int32_t NodeDialogue::ask_number(std::string_view prompt, std::int32_t largest) {
    return io::ask_number(node_, prompt, largest);
}
std::uint8_t NodeDialogue::get_key(KeyMode mode) { return io::get_key(node_, mode); }
void NodeDialogue::wait_for_enter() { io::wait_for_enter(node_); }

}  // namespace zq::io
