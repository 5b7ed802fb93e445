/*
 * Ties the reader's own configuration, open section, access and services to the free functions
 * that do the work, so the dialogues need not pass them along.
 */
#include "messages/mail_reader.h"

#include "messages/caller_names.h"

namespace zq::messages {
bool MailReader::caller_is_sysop() const {
    return is_sysop_name(config, caller.name);
}

std::string_view MailReader::section_title() const { return section_name(config, section()); }

char MailReader::kind() const { return section_kind(config, section()); }

// The lookup passed along turns a caller number into a user-file name through services.
std::string MailReader::sender(const formats::MessageHeader& header) {
    return sender_name(header, [this](std::uint16_t number) { return services.caller_name(number); });
}

std::string MailReader::addressee(const formats::MessageHeader& header) {
    return addressee_name(header, [this](std::uint16_t number) { return services.caller_name(number); });
}

bool MailReader::choose_section(SelectionForm form) {
    SectionChooser chooser{config, paths, access, base, dialogue};
    return select_section(chooser, form);
}

}  // namespace zq::messages
