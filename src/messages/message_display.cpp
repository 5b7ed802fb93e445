/*
 * Shows one message to the caller and records what reading it changes. The message is always the
 * current header of the reader's message base, with its text in the base's buffer, so it must be
 * loaded before anything here runs. Control goes from the visibility test to the header block,
 * then the text, then the delete offer or the received mark. The sysop's name may stand in the
 * current header for "SYSOP"; the stored name is kept in the read state, and each write of the
 * header here puts it back first.
 */
#include "messages/message_display.h"

#include "io/colour.h"
#include "io/text_format.h"

namespace zq::messages {
namespace {

void paged(MailReader& reader, const std::string& line) { reader.dialogue.put_line_paged(line); }

}  // namespace

bool current_not_mine(const MailReader& reader) { return not_mine(reader.base.current(), reader.caller); }

// A header numbered 0 holds no message and is refused before its flags are looked at. The sysop
// gets no exception from the section test, which is made for every message that passes the others.
bool message_visible(MailReader& reader) {
    const formats::MessageHeader& header = reader.base.current();
    if (header.number == 0 || header.is_deleted()) return false;
    if (header.is_private() && current_not_mine(reader)) return false;
    return !section_denied(reader.config, reader.access, reader.section());
}

// Clears the note of an earlier substitution before testing, so a number left from another message
// can't match later. The number and the stored name are noted before the name is overwritten,
// because show_body and delete_message need both to put the file's name back.
void substitute_sysop(MailReader& reader) {
    formats::MessageHeader& header = reader.base.current();
    reader.state.substituted_number = 0;
    if (!reader.caller_is_sysop() || reader.kind() != 'L' || header.to_name.text() != "SYSOP") return;
    reader.state.substituted_number = header.number;
    reader.state.stored_to_name = header.to_name;
    header.to_name.assign(sysop_name(reader.config));
}

void show_header(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    const formats::MessageHeader& header = reader.base.current();
    const bool net_mail = reader.kind() == 'N';

    dialogue.put_line_paged("");
    reader.services.reset_page_count();
    dialogue.set_colour(io::kColourListing2);
    if (header.is_private()) dialogue.put_text("Private ");

    const std::string from = reader.sender(header);
    std::string line = net_mail ? io::format_text("From: %s %d/%d To: ", from.c_str(), header.origin_net,
                                                  header.origin_node)
                                : io::format_text("From: %s To: ", from.c_str());
    line += reader.addressee(header);
    if (net_mail) line += io::format_text(" %d/%d", header.destination_net, header.destination_node);
    // A message flagged for deletion shows the received note too, even when its received mark was
    // never set.
    if (header.is_received() || header.is_flagged_for_deletion()) line += "  [RCVD]";
    paged(reader, line);

    const std::string title(reader.section_title());
    paged(reader, io::format_text("Message %ld,  Section %d: %-32.32s", static_cast<long>(header.number),
                                  reader.section(), title.c_str()));
    paged(reader, io::format_text("Subject:  %-60.60s", header.subject.text().c_str()));
    const std::string posted = header.posted.text();
    const std::string sent = header.sent.text();
    paged(reader, sent.empty() ? io::format_text("Date/Time Posted:  %24.24s", posted.c_str())
                               : io::format_text("Date/Time Posted:  %24.24s,   Sent:  %s", posted.c_str(),
                                                 sent.c_str()));

    dialogue.set_colour(io::kColourListing1);
    bool reply_note = false;
    // A message that is itself a reply shows only the number it answers here; the number of its
    // own reply is shown when reply_to is 0. The reply_exists note is independent and can follow
    // either one on the same line.
    if (header.reply_to != 0) {
        dialogue.put_text(io::format_text("*Reply to Message %ld   ", static_cast<long>(header.reply_to)));
        reply_note = true;
    } else if (header.reply != 0) {
        dialogue.put_text(io::format_text("*There is a Reply: %ld   ", static_cast<long>(header.reply)));
        reply_note = true;
    }
    if (header.reply_exists != 0) {
        dialogue.put_text("*There is a Reply   ");
        reply_note = true;
    }
    // The notes above were put without a line end. The flagged notice ends that line itself, so
    // the plain line end is needed only when the notice is not shown and a note was written.
    if (!current_not_mine(reader) && header.is_flagged_for_deletion() && reader.config.sysop_only_delete) {
        dialogue.put_line("MESSAGE FLAGGED FOR DELETION");
    } else if (reply_note) {
        dialogue.new_line();
    }
    dialogue.set_colour(io::kColourMail);
    if (reader.kind() == 'L') dialogue.put_line_paged("");
}

void show_body(MailReader& reader, Pause pause) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    // Paging goes off before the text is shown and is not turned back on here; the page count is
    // next reset by show_header.
    if (pause == Pause::No) reader.services.pages_off();
    dialogue.set_colour(io::kColourListing1);
    reader.services.show_text(base.text().text());
    dialogue.set_colour(io::kColourMail);
    dialogue.new_line();

    // Kept apart from the header, because delete_message and rewrite_header work by number and the
    // current header may change under them.
    const std::int32_t number = base.current().number;
    if (dialogue.connected() && (!current_not_mine(reader) || reader.caller.level >= kSysopLevel)) {
        // Settled before the question, while the header is as the caller saw it. A sysop reading
        // mail to "SYSOP" counts as its addressee here, since substitute_sysop has put his name in
        // the header.
        const bool update = !base.current().is_received() && reader.caller.name == base.current().to_name.text();
        bool deleted = false;
        if (pause == Pause::Yes && dialogue.ask_yes_no(kDeletePrompt) == 'Y') {
            delete_message(reader, number);
            deleted = base.current().is_deleted();
        }
        // A deleted message needs no mark (and looking it up again would move off it).
        if (update && !deleted) {
            // The mark is set in a copy, so the stored name can be put back for the file without
            // changing the header being shown.
            formats::MessageHeader& work = base.work();
            work = base.current();
            work.received = 1;
            // The sysop's name stood in for "SYSOP" only on the screen; the file keeps its name.
            if (reader.state.substituted_number == number) work.to_name = reader.state.stored_to_name;
            dialogue.put_line(kUpdatingText);
            base.rewrite_header(number);
            // Renews the substitution for the current header. It takes hold only if that header
            // reads "SYSOP" at this point; otherwise the noted number is cleared.
            if (reader.state.substituted_number == number) substitute_sysop(reader);
        }
    }
    reader.services.between_messages();
}

void show_message(MailReader& reader, Pause pause) {
    reader.dialogue.set_colour(io::kColourMail);
    if (!message_visible(reader)) return;
    show_header(reader);
    show_body(reader, pause);
    reader.dialogue.start_listing();
}

// Makes no test of who owns the message: show_body and kill_message do that before they call. The
// caller is told in each case whether the deletion or the flag worked, and a number of 0 or less
// does nothing at all.
void delete_message(MailReader& reader, std::int32_t number) {
    if (number <= 0) return;
    MessageBase& base = reader.base;
    // The flags are written from the current header: it must carry the stored to name.
    if (reader.state.substituted_number == number && base.current().number == number) {
        base.current().to_name = reader.state.stored_to_name;
        reader.state.substituted_number = 0;
    }
    if (!reader.config.sysop_only_delete || reader.caller_is_sysop()) {
        reader.dialogue.put_line(base.mark_deleted(number) ? "Message Deleted" : "Unable to Delete Message");
        return;
    }
    reader.dialogue.put_line(base.flag_for_deletion(number)
                                 ? "Message Has Been Flagged for Deletion-SYSOP Will Delete Later"
                                 : "Unable to Delete Message");
}

}  // namespace zq::messages
