/*
 * Shows messages of the open section and turns each typed answer into the next position. A turn
 * filters the current message, carries out the jump, reply or step back asked for in the turn
 * before, shows the message, prompts, and then advances the base. command, target and last_shown
 * therefore carry over from one turn to the next. Without pause the loop behaves as if N were
 * typed after each message. With multi_section set it leaves the walking to its caller.
 */
#include "messages/read_loop.h"

#include "messages/message_copy.h"
#include "messages/message_display.h"
#include "messages/message_entry.h"
#include "messages/message_touch.h"
#include "messages/read_command.h"
#include "messages/subject_search.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kAnswerLength = 7;

// The name tests come first and the subject test last, so that one sees only messages the caller
// may read.
bool skipped(MailReader& reader, ReadFilter filter) {
    const formats::MessageHeader& header = reader.base.current();
    const std::string& name = reader.state.search_name;
    if (filter == ReadFilter::From && header.from_name.text() != name) return true;
    if (filter == ReadFilter::To && header.to_name.text() != name) return true;
    if (!message_visible(reader)) return true;
    return filter == ReadFilter::Subject && !subject_test(reader);
}

std::string prompt_text(const MailReader& reader, ReadFilter filter) {
    std::string prompt = filter == ReadFilter::None && !reader.state.multi_section ? "<[N]ext> [P]revious [#]"
                                                                                   : "<[N]ext>";
    if (reader.caller.level >= kSysopLevel && reader.local) prompt += " [T]ouch [M]ove";
    prompt += " [A]gain [R]eply [F]orward [Q]uit? ";
    return prompt;
}

// "P": the nearest visible message before the one last shown.
void show_previous(MailReader& reader, Pause pause, std::int32_t last_shown) {
    reader.dialogue.put_line("Wait");
    std::int32_t before = last_shown;
    while (reader.base.previous_message(before)) {
        substitute_sysop(reader);
        if (message_visible(reader)) {
            show_message(reader, pause);
            return;
        }
        // Continues from the hidden message just loaded, so the search moves back one message at a
        // time.
        before = reader.base.current().number;
    }
    reader.dialogue.put_line("Couldn't Find Previous Message");
}

}  // namespace

char read_loop(MailReader& reader, ReadFilter filter) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    ReadState& state = reader.state;
    const Pause pause = state.pause ? Pause::Yes : Pause::No;
    const bool by_name = filter == ReadFilter::From || filter == ReadFilter::To;
    const bool sysop_at_console = reader.caller.level >= kSysopLevel && reader.local;

    // Starts as A so that the first message passes the test further down and is shown.
    char command = 'A';
    std::int32_t last_shown = 0;
    std::int32_t target = 0;
    char result = 0;
    if (filter == ReadFilter::Subject) dialogue.put_line("Searching Messages for Subject...");
    dialogue.start_listing();

    while (dialogue.connected() && command != 'Q' && command != 'C' && reader.section() >= 1 &&
           reader.section() <= kMaxSections) {
        substitute_sysop(reader);
        if (skipped(reader, filter)) {
            // In the mail check a skipped message ends this turn like C: the section stays open
            // for the check to walk on.
            if (state.multi_section) {
                command = 'C';
                break;
            }
            if (!base.next_message(ReadText::Yes)) break;
            continue;
        }

        if (filter != ReadFilter::Subject) state.found = true;
        if (pause == Pause::No) dialogue.start_listing();
        dialogue.clear_screen();

        // Typing 25 last turn set target to 25 and command to '2' and held the base still. The
        // jump is made here, and a failed one returns to the message left.
        if (target != 0) {
            const std::int32_t here = base.current().number;
            const bool exists = base.find_message(target, ReadText::Yes);
            if (exists) substitute_sysop(reader);
            if (exists && message_visible(reader)) {
                show_message(reader, pause);
            } else {
                // A message the caller may not see is not there for him, not even as missing.
                if (!exists) dialogue.put_line(kUnableToFindText);
                base.find_message(here, ReadText::Yes);
                substitute_sysop(reader);
            }
        } else if (command == 'R') {
            const int section = reader.section();
            const std::int32_t here = base.current().number;
            // The base is shared with the entry dialogue, so section and position are put back
            // after it. With command 0 and the number equal to last_shown, the message is not
            // shown twice and the prompt returns.
            enter_message(reader, here);
            base.set_section_number(section);
            base.find_message(here, ReadText::Yes);
            substitute_sysop(reader);
            command = 0;
        }
        // Counts back from last_shown, because the base has normally stepped to the next message
        // at the end of the last turn.
        if (command == 'P' && last_shown > 1 && !by_name) show_previous(reader, pause, last_shown);

        // Skips the display when a jump or P has dealt with it, or when the message is the one
        // just shown; A is exempt, since it asks for the same message again.
        if ((target != 0 && command != 'A') || command == 'P' || (command != 'A' && base.current().number == last_shown)) {
            target = 0;
        } else {
            show_message(reader, pause);
        }

        if (pause == Pause::Yes) {
            const std::string answer = dialogue.ask(prompt_text(reader, filter), kAnswerLength, io::Echo::Text);
            // An empty answer gives command 0, which steps on like N.
            command = answer.empty() ? 0 : platform::upper_case(answer[0]);
            target = leading_number(answer);
        } else {
            command = 'N';
            target = 0;
        }

        if (command == 'F') {
            if (dialogue.ask_yes_no("Forward Message to Another Caller (y/N)? ") == 'Y') forward_message(reader);
            command = 'N';
        } else if (command == 'M' && sysop_at_console) {
            if (dialogue.ask_yes_no("Move Message to Another Message Section (y/N)? ") == 'Y') move_message(reader);
            command = 'N';
        } else if (command == 'T' && sysop_at_console) {
            touch_message(reader);
        }
        if (pause == Pause::No && dialogue.output_stopped()) command = 'Q';
        if (command == 'Q') {
            result = 'Q';
            break;
        }

        last_shown = base.current().number;
        bool moved = false;
        // A jump is made from the message the caller is on, so a number that is not there
        // leaves the caller where he was, even on the last message.
        if (command != 'A' && command != 'R' && target == 0 && !state.multi_section) {
            moved = base.next_message(ReadText::Yes);
        }
        // In the multi-section walk anything but again or reply hands control back, so P and
        // numbers do not move there.
        if (state.multi_section && command != 'R' && command != 'A') command = 'C';
        const bool goes_on = command == 'P' || command == 'A' || command == 'F' || command == 'R' ||
                             command == 'C' || target != 0 || moved;
        // No next message ends the loop with Q in command only; result stays 0, so the end line
        // can still be printed, unlike after a typed Q.
        if (!goes_on) command = 'Q';
    }

    if (!state.suppress_end_line && result != 'Q' && dialogue.connected()) {
        dialogue.put_line(state.found ? "End of Messages-" : "No Messages Found-");
        dialogue.wait_for_enter();
    }
    // The section stays open only for a C on a live connection; the walking caller needs its
    // position.
    if (!(command == 'C' && dialogue.connected() && result != 'Q')) base.close_section();
    return result;
}

}  // namespace zq::messages
