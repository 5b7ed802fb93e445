/*
 * Lists a section page by page: the caller picks a section and a starting message, then the loop
 * walks the base forward, filters each header and prints it as a block or as one line. The start
 * question is shared with the read command. Filter and display both use the base's current
 * message, so nothing may move the base between them. The section is closed on both ways out.
 */
#include "messages/scan_listing.h"

#include "io/colour.h"
#include "io/text_format.h"
#include "messages/message_display.h"
#include "messages/read_command.h"

namespace zq::messages {
namespace {

constexpr int kHeaderLines = 5;
constexpr int kLocalScreenLines = 18;

bool listable(MailReader& reader) {
    const formats::MessageHeader& header = reader.base.current();
    if (header.number <= 0 || header.is_deleted()) return false;
    if (header.is_private() && current_not_mine(reader)) return false;
    return !section_denied(reader.config, reader.access, reader.section());
}

// The raw characters [at, at + width) of a fixed text field, as far as they are there.
template <std::size_t N>
std::string field_slice(const formats::FixedText<N>& field, std::size_t at, std::size_t width) {
    const std::string text = field.text();
    // substr throws for a start past the end, so a short field yields an empty string instead.
    return at < text.size() ? text.substr(at, width) : std::string();
}

}  // namespace

void zippy_line(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    const formats::MessageHeader& header = reader.base.current();
    dialogue.set_colour(io::kColourListing2);
    dialogue.put_text(io::format_text("%-5ld ", static_cast<long>(header.number)));
    dialogue.set_colour(io::kColourListing1);
    dialogue.put_text(io::format_text("Fm: %-20.20s ", reader.sender(header).c_str()));
    dialogue.set_colour(header.to_name.text() == reader.caller.name ? io::kColourMail : io::kColourListing3);
    dialogue.put_text(io::format_text("To: %-20.20s ", reader.addressee(header).c_str()));
    dialogue.set_colour(io::kColourFile);
    dialogue.put_text(header.is_private() ? "Prv " : "    ");
    // Only mail addressed by number with an empty name is flagged NEW; a message to a name is not,
    // even when unreceived.
    const bool new_to_caller_number = !header.is_received() && header.to_name.empty() && header.to_caller != 0;
    dialogue.put_text(new_to_caller_number ? "NEW " : "    ");
    dialogue.set_colour(io::kColourBulletin);
    // Characters 4 to 15 and 22 to 23 are kept, which shortens the date to month, day, time and
    // two year digits.
    dialogue.put_line(io::format_text("%12.12s %2.2s", field_slice(header.posted, 4, 12).c_str(),
                                      field_slice(header.posted, 22, 2).c_str()));
}

void scan_messages(MailReader& reader, ScanForm form) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    if (form == ScanForm::Zippy) reader.services.reset_page_count();
    if (!reader.choose_section(SelectionForm::Interactive)) {
        dialogue.put_line("Section Not Found");
        base.close_section();
        return;
    }
    dialogue.start_listing();
    bool listed = false;
    bool stop = false;
    dialogue.set_colour(io::kColourMail);
    // The returned number is not needed: the loop looks at the current message itself.
    choose_start(reader);
    dialogue.clear_screen();

    // With 24 screen lines the header scan shows 24 / 5 = 4 messages a page. Under 5 lines the
    // result is 0, which turns paging off.
    const int page = form == ScanForm::Headers ? reader.screen_length / kHeaderLines
                     : reader.local            ? kLocalScreenLines
                                               : reader.screen_length;
    int entries = 0;
    std::int32_t last_listed = 0;
    while (dialogue.connected() && !stop && !dialogue.output_stopped()) {
        const std::int32_t number = base.current().number;
        // The same number twice in a row gives one entry.
        if (listable(reader) && number != last_listed) {
            listed = true;
            if (form == ScanForm::Headers) {
                show_header(reader);
            } else {
                zippy_line(reader);
            }
            dialogue.set_colour(io::kColourMail);
            ++entries;
        }
        if (entries >= page && page > 0 && !dialogue.output_stopped()) {
            const char key = reader.services.page_key();
            if (key == 'C') {
                // A large negative count in effect ends paging: with 18 entries a page, the
                // question returns only after 30018 more.
                entries = -30000;
            } else if (key == 'N') {
                stop = true;
            } else {
                entries = 0;
            }
            dialogue.clear_screen();
        }
        last_listed = number;
        if (!base.next_message(ReadText::No)) break;
    }
    if (dialogue.connected()) {
        dialogue.put_line(listed ? "End of Messages-" : "No Messages Found-");
        dialogue.wait_for_enter();
    }
    base.close_section();
}

}  // namespace zq::messages
