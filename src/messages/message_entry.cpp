/*
 * Takes a message from its header to the saved text. The header comes from the answered message or
 * from a dialogue, and is left in the reader's message base, where the writer finds it. The text
 * is then collected in a list of lines by the full-screen editor or by the line editor's command
 * loop. Nothing reaches the section file until the text is saved or a file is imported, so giving
 * up earlier leaves nothing there to undo. A reply that was written is linked to the answered
 * message last.
 */
#include "messages/message_entry.h"

#include "messages/header_dialogue.h"
#include "messages/line_editor.h"
#include "messages/message_display.h"
#include "messages/message_writer.h"
#include "node/access.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kCommandLength = 4;

// Entry mode for exactly as long as the entry runs.
class EntryMode {
public:
    explicit EntryMode(MailServices& services) : services_(services) { services_.message_entry(true); }
    ~EntryMode() { services_.message_entry(false); }
    // A copy would end the entry mode a second time when it is destroyed, possibly while the entry
    // still runs.
    EntryMode(const EntryMode&) = delete;
    EntryMode& operator=(const EntryMode&) = delete;

private:
    MailServices& services_;
};

// Both are needed: a sysop who has called in from outside can't import, since the file is named by
// its path on the node's own machine.
bool may_import(const MailReader& reader) { return reader.caller.level >= kSysopLevel && reader.local; }

void show_edit_menu(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    dialogue.put_line("\r\nEdit Options:");
    dialogue.put_line("[A]bort     [C]ontinue entering [D]elete line");
    dialogue.put_line("[E]dit line [L]ist message      [R]eplace line");
    if (may_import(reader)) dialogue.put_line("[I]mport a Message from a Disk Resident Text File");
    dialogue.put_line("[S]ave message");
}

// No number means the write failed, and answered 0 means a new message; in both cases there is
// nothing to link.
void saved(MailReader& reader, std::optional<std::int32_t> number, std::int32_t answered) {
    if (number && answered != 0) link_reply(reader, *number, answered);
}

// Runs the line editor until the text is saved, abandoned or the caller has gone.
void line_editor(MailReader& reader, std::int32_t answered) {
    io::CallerDialogue& dialogue = reader.dialogue;
    // A negative setting is raised to 0 before the cast, because -1 as a size_t would become an
    // enormous limit.
    const auto largest = static_cast<std::size_t>(std::max<int>(0, reader.config.max_message_lines));
    MessageLines lines;
    enter_lines(reader, lines, largest);
    if (!reader.expert) show_edit_menu(reader);
    const std::string prompt = may_import(reader) ? "Edit Command: A,C,D,E,I,L,P,R,S or ? for Menu? "
                                                  : "Edit Command: A,C,D,E,L,P,R,S or ? for Menu? ";
    while (dialogue.connected()) {
        const std::string answer = dialogue.ask(prompt, kCommandLength, io::Echo::Text);
        // An empty answer becomes 0, which is not logged and falls to the default case, so
        // pressing Enter alone shows the menu.
        const char command = answer.empty() ? 0 : platform::upper_case(answer[0]);
        if (command >= 'A' && command <= 'Z') reader.services.log_command(command, "MLSYS");
        switch (command) {
        case 'A': reader.base.current() = formats::MessageHeader{}; return;
        case 'C': enter_lines(reader, lines, largest); break;
        case 'D': delete_line(reader, lines, ask_line_number(reader, lines.size())); break;
        case 'E': replace_string(reader, lines, ask_line_number(reader, lines.size())); break;
        case 'R': retype_line(reader, lines, ask_line_number(reader, lines.size())); break;
        case 'L': {
            const std::size_t from = ask_line_number(reader, lines.size());
            list_lines(reader, lines, from, lines.size());
            break;
        }
        case 'I':
            if (!may_import(reader)) {
                dialogue.put_line("Messages May Only be Imported in Local Mode");
                break;
            }
            // The file alone becomes the message: lines typed so far are not passed on. The editor
            // ends here even when the import fails, and the same holds for a failed save.
            return saved(reader, import_message(reader), answered);
        case 'S': return saved(reader, save_lines(reader, lines), answered);
        case 'P': show_edit_menu(reader); return;
        default: show_edit_menu(reader); break;
        }
    }
}

// The header of a new message, asked until the caller accepts it or gives up. False when no
// message is to be written.
enum class Header { Accepted, Abandoned, Refused };

// N asks for the whole header again. A caller who hangs up at the question counts as having
// abandoned the message, which keeps the loop from running on without him. Only a refused header
// closes the section; after an abandoned one it stays open.
Header new_message_header(MailReader& reader) {
    for (;;) {
        if (!header_dialogue(reader)) {
            reader.base.close_section();
            return Header::Refused;
        }
        show_header(reader);
        const char answer = reader.dialogue.ask_yes_no("Is this OK (Y/N/Abort)? ");
        if (answer == 'Y') return Header::Accepted;
        if (answer == 'A' || !reader.dialogue.connected()) return Header::Abandoned;
    }
}

}  // namespace

int enter_message(MailReader& reader, std::int32_t answered) {
    io::CallerDialogue& dialogue = reader.dialogue;
    if (reader.caller.level < 2) {
        dialogue.put_line("\r\nYou cannot enter messages yet.");
        dialogue.put_line("Request Access from Sysop.\r\n");
        return 0;
    }
    // Made only after the level test, so a caller who may not write never marks the node busy.
    // Each return below ends the mode through the destructor.
    EntryMode entry(reader.services);
    if (answered != 0) {
        reply_header(reader, answered);
        show_header(reader);
    } else {
        switch (new_message_header(reader)) {
        case Header::Refused: return -1;
        case Header::Abandoned: reader.base.current() = formats::MessageHeader{}; return 0;
        case Header::Accepted: break;
        }
    }

    dialogue.put_line("The ANSI Editor Requires That You be Using ANSI.SYS");
    if (dialogue.ask_yes_no("Do You Want to Use the ANSI Editor (y/N)? ") == 'Y') {
        Quote quote = Quote::No;
        if (answered != 0 && dialogue.ask_yes_no("Do You Wish to Quote the Message You're Replying to (Y/N)? ") == 'Y') {
            quote = Quote::Yes;
        }
        // A reply still holds the answered text in the text buffer.
        std::string_view answered_text = answered != 0 ? reader.base.text().text_view() : std::string_view();
        // The text is taken up to its first zero byte, or whole when it has none. This is a view
        // into the text buffer and not a copy, so the buffer must stay unchanged while the editor
        // runs.
        answered_text = answered_text.substr(0, answered_text.find('\0'));
        MessageLines lines;
        // An empty result means no full-screen editing took place, and the line editor takes over.
        // With a result the entry is finished, and only Save writes anything.
        if (auto outcome = reader.services.full_screen_edit(lines, quote, answered_text)) {
            if (*outcome == EditOutcome::Save) saved(reader, save_lines(reader, lines), answered);
            return 0;
        }
    }
    line_editor(reader, answered);
    return 0;
}

}  // namespace zq::messages
