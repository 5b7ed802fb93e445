/*
 * Finds a message by number in a section the caller chooses, shows its header and deletes it once
 * he confirms. The lookup loads the current header, on which both the ownership test and the
 * header block depend.
 */
#include "messages/message_kill.h"

#include "messages/message_display.h"

namespace zq::messages {
namespace {

constexpr std::int32_t kLargestNumber = 5'000'000;

}  // namespace

void kill_message(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    if (reader.caller.level <= 1) return dialogue.put_line("You can not delete a message yet");
    if (!reader.choose_section(SelectionForm::Interactive)) return;
    const std::int32_t number = dialogue.ask_number("Delete: Which number? ", kLargestNumber);
    // The text is not read, as only the header is shown. A caller who hung up at the question
    // stops here too.
    if (!reader.base.find_message(number, ReadText::No) || !dialogue.connected()) {
        return dialogue.put_line("Message Not Found");
    }
    // Somebody else's message is not there for this caller: nothing is said.
    if (current_not_mine(reader)) return;
    dialogue.set_colour(io::kColourMail);
    show_header(reader);
    if (dialogue.ask_yes_no("Are You Sure (y/N)? ") == 'Y') delete_message(reader, number);
}

}  // namespace zq::messages
