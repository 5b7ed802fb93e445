/*
 * Shows a caller the sections open to them and opens one, either asked for at a prompt or already
 * set in the message base. A selection first closes the current section, then checks level, use
 * and denial before it tries the file. Whatever the result, the base ends up rewound and with a
 * section number of at least 1, so only the return value tells whether a section is open.
 */
#include "messages/section_selection.h"

#include <string>

#include "messages/section_files.h"
#include "platform/dos_error.h"

namespace zq::messages {
namespace {

// Puts value in place of the first occurrence of marker in format.
std::string fill(std::string_view format, std::string_view marker, std::string_view value) {
    // Without the marker the format comes back unchanged.
    std::string text(format);
    if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
    return text;
}

std::string fill_number(std::string_view format, int number) { return fill(format, "%d", std::to_string(number)); }

}  // namespace

void list_sections(SectionChooser& chooser) {
    io::CallerDialogue& dialogue = chooser.dialogue;
    if (!dialogue.connected()) return;
    dialogue.set_colour(io::kColourMail);
    dialogue.start_listing();
    dialogue.put_line(kListHeading);
    // Pairs are counted over the sections shown, not their numbers: if 1, 3 and 4 are listed, 1
    // and 3 share a line and 4 starts the next.
    bool second_of_pair = false;
    for (int section = 1; section <= kMaxSections; ++section) {
        if (!section_listed(chooser.config, chooser.caller, section)) continue;
        const std::string entry = section_list_entry(section, section_name(chooser.config, section));
        if (second_of_pair) {
            dialogue.put_line_paged(entry);
        } else {
            dialogue.put_text(entry);
        }
        second_of_pair = !second_of_pair;
    }
    // After an odd number of entries this ends the half-filled line.
    dialogue.put_line_paged("");
}

bool select_section(SectionChooser& chooser, SelectionForm form) {
    MessageBase& base = chooser.base;
    io::CallerDialogue& dialogue = chooser.dialogue;
    const core::BbsConfig& config = chooser.config;
    const bool interactive = form == SelectionForm::Interactive;

    base.close_section();
    // Clears the current header so that nothing from the section just closed is taken for a
    // message of the next one.
    base.current() = formats::MessageHeader{};
    int number = interactive ? -1 : base.section_number();
    bool open = false;

    const bool in_range = number >= 1 && number <= kMaxSections;
    while (interactive || in_range) {
        if (interactive) {
            number = -1;
            // An answer of -1 shows the list and asks again, as does a number above 80, though
            // without a list. Zero or another negative leaves number at -1, which ends the
            // selection.
            while (number < 1 && dialogue.connected()) {
                const std::int32_t answer = dialogue.ask_number(kSectionPrompt, kMaxSections);
                if (answer == -1) {
                    list_sections(chooser);
                } else if (answer <= 0) {
                    break;
                } else if (answer <= kMaxSections) {
                    number = static_cast<int>(answer);
                }
            }
            if (number < 1) break;
        }
        base.set_section_number(number);

        // The level comes first, so a caller below it gets this message even for a section that is
        // also unused or denied.
        if (chooser.caller.level < section_min_level(config, number)) {
            dialogue.put_line(interactive ? std::string(kLevelTooLowText)
                                          : fill_number(kLevelTooLowDirectFormat, number));
        } else if (section_in_use(section_name(config, number)) &&
                   !section_denied(config, chooser.caller, number)) {
            const int error = base.open_section(
                section_file_path(chooser.paths, config.message_path, number), number);
            if (error == 0) {
                open = true;
                if (interactive) {
                    // The number goes in first, so the section name is inserted as it stands and
                    // never searched for a marker.
                    dialogue.put_line(fill(fill_number(kSectionOpenedFormat, number), "%s",
                                           section_name(config, number)));
                }
            } else {
                // Access denied is taken to mean that another caller holds the file, and is
                // reported in both forms; other errors are reported only in the interactive one.
                if (error == platform::kDosAccessDenied) {
                    dialogue.put_line(fill_number(kSectionLockedFormat, number));
                } else if (interactive) {
                    dialogue.put_line(kUnableToAccessText);
                }
                if (interactive) dialogue.put_line(kSelectAnotherText);
            }
        }

        // An ordinary section ends the selection either way; a conference section that could
        // not be opened gives the caller another choice.
        if (open || number <= config.mail_section_count) break;
        // The direct form gets one pass, since another would try the same number again. After a
        // lost connection, leaving here keeps the number just tried instead of resetting it.
        if (!interactive || !dialogue.connected()) break;
    }

    // An aborted selection arrives with -1 and leaves section 1 set but not opened.
    if (number < 1) number = 1;
    base.set_section_number(number);
    base.rewind();
    return open;
}

}  // namespace zq::messages
