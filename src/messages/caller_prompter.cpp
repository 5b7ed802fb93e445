/*
 * Connects the section dialogues to one node by passing each prompter call straight to the io
 * functions, with the node supplying the terminal state. caller_access separately gathers the
 * level from the current call and the conference memberships from the user record.
 */
#include "messages/caller_prompter.h"

#include "io/ask.h"
#include "io/caller_output.h"
#include "node/node.h"

namespace zq::messages {

bool CallerPrompter::connected() { return io::caller_connected(node_); }
void CallerPrompter::use_mail_colour() { io::set_colour(node_, io::kColourMail); }
void CallerPrompter::reset_page_count() { node_.term.page_line_count = 0; }
void CallerPrompter::put_text(std::string_view text) { io::put_text(node_, text); }
void CallerPrompter::put_line(std::string_view text) { io::put_line(node_, text); }
void CallerPrompter::put_line_paged(std::string_view text) { io::put_line_paged(node_, text); }

std::int32_t CallerPrompter::ask_number(std::string_view prompt, std::int32_t largest) {
    return io::ask_number(node_, prompt, largest);
}

CallerAccess caller_access(const Node& node) {
    CallerAccess access;
    access.level = node.call.caller_level;
    // Membership is asked by numbers from 1 but stored from 0: conference 1 goes to position 0,
    // which is the index member_of_section_conference tests.
    for (int k = 1; k <= static_cast<int>(core::kConferenceCount); ++k)
        access.conferences[static_cast<std::size_t>(k - 1)] = node.user.record.member_of(k);
    return access;
}

}  // namespace zq::messages
