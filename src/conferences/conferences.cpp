/*
 * Carries out joining, quitting and listing through a CallerDialogue; the Node overloads wrap the
 * node in one and pass it on. Joining and quitting start alike: check that there are conferences,
 * show the list, ask for a number and leave quietly on 0. A join then ends in a refusal, in a
 * saved membership with a welcome, or in a comment to the sysop. The listing works from the
 * configuration alone and needs no caller.
 */
#include "conferences/conferences.h"

#include <string>

#include "bulletins/comments.h"
#include "io/display_file.h"
#include "io/node_dialogue.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/config.h"
#include "node/node.h"
#include "users/user_file.h"

namespace zq::conferences {
namespace {

constexpr int kMaxConference = static_cast<int>(core::kConferenceCount);

// Conferences count from 1, the configuration arrays from 0. The callers rule out 0 beforehand: 0
// - 1 would turn into a huge unsigned index.
std::size_t index_of(int conference) { return static_cast<std::size_t>(conference - 1); }

void show_list(Node& node) { io::display_file(node, node.config.text_path + "CONF"); }

// The conference the caller names: 1-20, or 0 for anything else (Enter, "?").
int ask_conference(Node& node, io::CallerDialogue& dialogue, std::string_view prompt) {
    std::int32_t answer = dialogue.ask_number(prompt, node.config.conference_count);
    // Held to kMaxConference as well as to the configured count, since the answer goes on to
    // index_of().
    return answer >= 1 && answer <= kMaxConference ? static_cast<int>(answer) : 0;
}

void set_membership(Node& node, int conference, bool member) {
    // The record in memory changes first, because update_user() is handed the node and not the
    // change.
    node.user.record.set_member(conference, member);
    users::update_user(node, false);
}

void welcome(Node& node, io::CallerDialogue& dialogue, int conference) {
    io::display_file(node, node.config.text_path + "CONF" + std::to_string(conference));
    dialogue.wait_for_enter();
    dialogue.put_line(io::format_text("\r\nConference Mail Section:   %d",
                                      node.config.conference_mail_section[index_of(conference)]));
    dialogue.put_line(io::format_text("Conference File Directory: %d",
                                      node.config.conference_directory[index_of(conference)]));
    dialogue.put_line("Please Remember these Numbers-they are not shown elsewhere\r\n");
}

void request_membership(Node& node, io::CallerDialogue& dialogue) {
    dialogue.put_line("Conference is private and the Sysop must authorize access. Please enter");
    dialogue.put_line("a comment indicating the conference you wish to join, along with any");
    dialogue.put_line("other information requested as well.");
    bulletins::leave_comment(node, dialogue, bulletins::CommentReason::Conference);
    dialogue.put_line("Thank you. The Sysop will process your request as soon as possible.");
    dialogue.put_line("Check the conference again in a day or two.");
}

}  // namespace

bool conferences_supported(Node& node, io::CallerDialogue& dialogue) {
    if (node.config.conference_count > 0) return true;
    dialogue.put_line(kNotSupportedText);
    return false;
}

void join_conference(Node& node, io::CallerDialogue& dialogue) {
    if (!conferences_supported(node, dialogue)) return;
    show_list(node);
    int conference = ask_conference(node, dialogue, "Which Conference Would You Like to Join? ");
    if (conference == 0) return;

    const core::BbsConfig& config = node.config;
    // The level is tested before privacy and membership, so it also stops a member whose level is
    // too low. With a minimum of 50 on a private conference, a caller at 40 is refused either way,
    // while a non-member at 60 who is below kSysopLevel goes on to request_membership().
    if (node.call.caller_level < config.conference_min_level[index_of(conference)]) {
        dialogue.put_line("You're Access Level is not High Enough for that Conference");
    } else if (!config.conference_private[index_of(conference)] || node.call.caller_level >= kSysopLevel ||
               node.user.record.member_of(conference)) {
        // A member who joins again passes here too: the membership is set once more and the
        // welcome with its two numbers is repeated.
        set_membership(node, conference, true);
        welcome(node, dialogue, conference);
    } else {
        request_membership(node, dialogue);
    }
    dialogue.wait_for_enter();
}

void quit_conference(Node& node, io::CallerDialogue& dialogue) {
    if (!conferences_supported(node, dialogue)) return;
    show_list(node);
    int conference = ask_conference(node, dialogue, "Conference You Wish to Quit? ");
    if (conference == 0) return;
    // Neither level nor membership is checked, so a caller who was not in the conference gets the
    // same confirmation.
    set_membership(node, conference, false);
    dialogue.put_line("OK-Removed from Conference");
}

void join_conference(Node& node) {
    io::NodeDialogue dialogue(node);
    join_conference(node, dialogue);
}

void quit_conference(Node& node) {
    io::NodeDialogue dialogue(node);
    quit_conference(node, dialogue);
}

void list_conferences(const core::BbsConfig& config, io::CallerDialogue& dialogue) {
    for (int conference = 1; conference <= config.conference_count && conference <= kMaxConference; ++conference) {
        int section = config.conference_mail_section[index_of(conference)];
        // A conference without a usable section is left out but keeps its number: if conference 2
        // has section 0, the list goes from 1 to 3. The upper limit guards the index into
        // section_name below.
        if (section == 0 || section > static_cast<int>(core::kMailSectionCount)) continue;
        const std::string& name = config.section_name[static_cast<std::size_t>(section - 1)];
        dialogue.put_line(io::format_text("Conference Number %d is: %-34s", conference, name.c_str()));
    }
    dialogue.put_line("No More Conferences");
}

}  // namespace zq::conferences
