/*
 * Asks the sysop for a direction and a name, then has the shared purge routine delete the matching
 * messages. The routine calls back for a decision on a message, and confirm shows the header and
 * turns a key into that decision. Access is tested here as well as by the menu's level, since the
 * menu admits assistants and remote sessions to this command.
 */
#include "sysop/message_purge.h"

#include <string>

#include "io/text_format.h"
#include "messages/caller_purge.h"
#include "messages/section_access.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/text.h"
#include "users/caller_names.h"

namespace zq::sysop {
namespace {

// N, A and Q have their own meaning, and any other key deletes the message, in line with Y being
// the default in the prompt.
messages::PurgeDecision confirm(io::CallerDialogue& dialogue, Node& node, const formats::MessageHeader& header,
                                int section) {
    dialogue.new_line();
    dialogue.put_line(io::format_text("From: %s To: %s", header.from_name.text().c_str(), header.to_name.text().c_str()));
    dialogue.put_line(io::format_text("Message %ld,  Section %d: %-32.32s", static_cast<long>(header.number), section,
                                      std::string(messages::section_name(node.config, section)).c_str()));
    dialogue.put_line(io::format_text("Subject:  %-60.60s", header.subject.text().c_str()));
    dialogue.put_line(io::format_text("Date/Time Posted:  %24.24s", header.posted.text().c_str()));
    switch (dialogue.ask_yes_no("Delete <[Y]es>,[N]o,[A]ll,[Q]uit? ")) {
    case 'N':
        return messages::PurgeDecision::Keep;
    case 'A':
        return messages::PurgeDecision::DeleteAll;
    case 'Q':
        return messages::PurgeDecision::Quit;
    default:
        // A dropped connection also arrives here. Without this test it would count as the default
        // answer and delete a message nobody agreed to.
        return dialogue.connected() ? messages::PurgeDecision::Delete : messages::PurgeDecision::Quit;
    }
}

}  // namespace

void purge_messages(Node& node, io::CallerDialogue& dialogue) {
    if (!caller_is_sysop(node) || !node.call.local_session) {
        dialogue.put_line("Function reserved for SYSOP and LOCAL mode only-Abort");
        return;
    }
    dialogue.put_line("Purge Messages -");
    dialogue.put_line("   1 - From a Caller");
    dialogue.put_line("   2 - To   a Caller");
    dialogue.put_line("   3 - Abort Deletion of Messages");
    // Starts outside the valid range so that the question is put at least once. If the line drops,
    // the value may still be invalid, which the next test treats like option 3.
    std::int32_t option = 0;
    while (dialogue.connected() && (option < 1 || option > 3)) option = dialogue.ask_number("Select Option 1,2 or 3: ", 3);
    if (option != 1 && option != 2) return;
    std::string name =
        platform::upper_case(dialogue.ask("Name to Search For: ", users::kMaxNameLength, io::Echo::Text));
    if (name.empty()) return;
    // The lambda holds references to the dialogue and node of this call, so it must not be kept
    // after the purge returns.
    auto result = messages::purge_caller_messages(
        node, name, option == 1 ? messages::kPurgeFrom : messages::kPurgeTo,
        [&](const formats::MessageHeader& header, int section) { return confirm(dialogue, node, header, section); },
        messages::tell_locked_sections(dialogue));
    dialogue.put_line(io::format_text("%d Messages Deleted", result.deleted));
}

}  // namespace zq::sysop
