/*
 * Builds the header of a new message from the caller's answers, or that of a reply from the
 * message being answered. Both paths end by storing the same header as the base's current and work
 * header, numbered one above the highest in the section. The section kind, a letter from the
 * reader, decides which questions are asked and where the net addresses come from. A new message
 * closes the open section and chooses again, while a reply needs its section open and the answered
 * message loaded.
 */
#include "messages/header_dialogue.h"

#include "io/text_format.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kAddresseeLength = 29;
// With "RE: " in front this makes at most 71 characters, one over the subject length, so
// reply_subject still has to cut the result.
constexpr std::size_t kReplySubjectPart = 67;
constexpr std::int32_t kLargestNetAddress = 65535;

enum class Addressee { Accepted, Refused };

// Sections count from 1 and the configuration arrays from 0, so a valid section must be chosen
// before this is used.
std::size_t section_index(const MailReader& reader) { return static_cast<std::size_t>(reader.section() - 1); }

// Asks until a section is open; false for an empty answer or a caller who has gone.
bool choose_entry_section(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    SectionChooser chooser{reader.config, reader.paths, reader.access, reader.base, dialogue};
    if (!reader.expert) list_sections(chooser);
    // An answer of 0 leaves, a negative one shows the list again, and a section number is tried. A
    // selection that fails leaves the base closed, so the question comes back.
    while (!reader.base.is_open() && dialogue.connected()) {
        const std::int32_t answer = dialogue.ask_number(kSectionPrompt, kMaxSections);
        if (answer == 0) return false;
        if (answer < 0) {
            list_sections(chooser);
            continue;
        }
        // The chosen number travels through the base: select_section receives only the chooser, so
        // the number has to be set first.
        reader.base.set_section_number(answer);
        select_section(chooser, SelectionForm::Direct);
    }
    // The loop also ends when the caller is gone, with no section open.
    if (!reader.base.is_open()) return false;
    const std::string title(reader.section_title());
    dialogue.put_line(io::format_text(kSectionOpenedFormat.data(), reader.section(), title.c_str()));
    return true;
}

// The conference whose mail section this is must count the addressee among its members.
bool member_of_section_conference(const MailReader& reader, const MailServices::FoundCaller& addressee) {
    for (std::size_t k = 0; k < core::kConferenceCount; ++k) {
        // Several conferences may share one mail section; membership in one of them is enough.
        if (reader.config.conference_mail_section[k] == reader.section() && addressee.conferences.test(k)) return true;
    }
    return false;
}

// registered becomes true only for a name found in the user file. An unknown name is refused for
// kind 'L', accepted as typed for 'E' and 'N', and asked again for other kinds.
Addressee ask_addressee(MailReader& reader, formats::MessageHeader& header, bool& registered) {
    io::CallerDialogue& dialogue = reader.dialogue;
    const char kind = reader.kind();
    registered = false;
    while (dialogue.connected()) {
        std::string name = dialogue.ask("Who to (Depress [Enter] for All)? ", kAddresseeLength, io::Echo::Text);
        if (name.empty()) {
            // Number 0 together with "ALL" marks a public addressee; registered stays false, so
            // header_dialogue asks no privacy question for it under kind 'L'.
            header.to_caller = 0;
            header.to_name.assign("ALL");
            dialogue.put_line("Message to:  ALL");
            return Addressee::Accepted;
        }
        name = platform::upper_case(name);
        // "SYSOP" is an alias: the configured name replaces it before the lookup, so the message
        // is stored under that name.
        if (name == "SYSOP") name = platform::upper_case(reader.config.sysop_name_upper);
        const MailServices::FoundCaller found = reader.services.find_caller(name);
        // The name is stored before the result is judged, because unknown addressees of kinds 'E'
        // and 'N' keep it too.
        header.to_name.assign(name);
        if (found.record != 0) {
            header.to_caller = static_cast<std::uint16_t>(found.record);
            registered = true;
            // Sections numbered above mail_section_count belong to conferences, where the
            // addressee must be a member unless the kind is 'E' or 'N'.
            const bool conference = reader.section() > reader.config.mail_section_count;
            if (conference && kind != 'E' && kind != 'N' && !member_of_section_conference(reader, found)) {
                dialogue.put_line("That Person is not a Member of this Conference");
                return Addressee::Refused;
            }
            return Addressee::Accepted;
        }
        dialogue.put_line(io::format_text("%s is not a Registered User Here", name.c_str()));
        if (kind == 'L') return Addressee::Refused;
        if (kind == 'E' || kind == 'N') {
            header.to_caller = 0;
            return Addressee::Accepted;
        }
    }
    return Addressee::Refused;
}

void ask_privacy(MailReader& reader, formats::MessageHeader& header) {
    const bool is_private = reader.dialogue.ask_yes_no(kPrivatePrompt) == 'Y';
    // The flag and the attribute express the same choice and are set together; any answer but 'Y'
    // leaves the message public.
    header.private_flag = is_private ? 1 : 0;
    header.attributes = is_private ? formats::MessageHeader::kAttributePrivate : 0;
}

std::uint16_t ask_net_address(MailReader& reader, std::string_view prompt) {
    // A negative answer becomes 0, which header_dialogue refuses for net mail; the upper limit of
    // 65535 just fits the 16-bit field.
    return static_cast<std::uint16_t>(std::max(0, reader.dialogue.ask_number(prompt, kLargestNetAddress)));
}

}  // namespace

// The blank after the word matters: "ALL USERS" is public, while "ALLEN" is an ordinary name.
bool addressed_to_all(std::string_view name) {
    return platform::equal_ignoring_case(name, "ALL") ||
           (name.size() > 3 && platform::equal_ignoring_case(name.substr(0, 4), "ALL "));
}

std::string reply_subject(std::string_view subject) {
    std::string text = subject.starts_with("RE: ") ? "" : "RE: ";
    // An 80-character subject without the prefix gives 4 + 67 = 71 characters and is cut to 70;
    // one that already has the prefix keeps its first 67.
    text += subject.substr(0, kReplySubjectPart);
    if (text.size() > kSubjectLength) text.resize(kSubjectLength);
    return text;
}

bool header_dialogue(MailReader& reader) {
    MessageBase& base = reader.base;
    formats::MessageHeader header;
    header.posted.assign(reader.services.date_now());
    header.from_caller = static_cast<std::uint16_t>(reader.caller.record_number);
    header.from_name.assign(reader.caller.name);

    // choose_entry_section asks only while no section is open, so the one left from reading must
    // be closed or its question would be skipped.
    base.close_section();
    if (!choose_entry_section(reader)) return false;
    // The kind is taken only now, after the section for the new message has been settled.
    const char kind = reader.kind();
    bool registered = false;
    if (ask_addressee(reader, header, registered) == Addressee::Refused) return false;

    std::string subject = reader.dialogue.ask("Subject: ", kSubjectLength, io::Echo::Text);
    header.subject.assign(subject.empty() ? "None" : subject);
    // Net mail always gets the privacy question; kind 'L' gets it only for a registered addressee.
    if (kind == 'N' || (kind == 'L' && registered)) ask_privacy(reader, header);

    if (kind == 'N') {
        header.destination_net = ask_net_address(reader, "Destination Net?  ");
        header.destination_node = ask_net_address(reader, "Destination Node? ");
    } else if (kind == 'E') {
        header.destination_net = reader.config.section_echo_net[section_index(reader)];
        header.destination_node = reader.config.section_echo_node[section_index(reader)];
    }
    if (kind == 'N' || kind == 'E') {
        header.origin_net = static_cast<std::uint16_t>(reader.config.own_net);
        header.origin_node = static_cast<std::uint16_t>(reader.config.own_node);
    }
    header.number = base.highest_number() + 1;
    base.current() = header;
    base.work() = header;
    // Net mail cannot be routed to net or node 0.
    return !(kind == 'N' && (header.destination_net == 0 || header.destination_node == 0));
}

std::int32_t reply_header(MailReader& reader, std::int32_t number) {
    MessageBase& base = reader.base;
    // This is a reference into the base, not a copy: everything needed from the answered message
    // must be read before current() is overwritten at the end.
    const formats::MessageHeader& answered = base.current();
    // Starting from a copy means that each field not set below carries over from the answered
    // message.
    formats::MessageHeader header = answered;
    header.number = base.highest_number() + 1;
    header.next_offset = 0;
    header.sent = {};
    header.posted.assign(reader.services.date_now());
    header.from_caller = static_cast<std::uint16_t>(reader.caller.record_number);
    header.from_name.assign(reader.caller.name);
    header.to_caller = answered.from_caller;
    // Older data may hold just a caller number; the reader then supplies the name to show.
    header.to_name.assign(answered.from_name.empty() ? reader.sender(answered) : answered.from_name.text());

    const char kind = reader.kind();
    header.private_flag = 0;
    // A reply to everyone, or one of kind 'E', is public without a question.
    if (!addressed_to_all(header.to_name.text()) && kind != 'E') {
        header.private_flag = reader.dialogue.ask_yes_no(kPrivatePrompt) == 'Y' ? 1 : 0;
    }
    header.attributes = 0;
    header.subject.assign(reply_subject(answered.subject.text()));
    header.reply_to = number;
    header.reply = 0;
    header.reply_exists = 0;
    header.flagged_for_deletion = 0;
    header.deleted = 0;
    header.received = 0;
    header.origin_net = static_cast<std::uint16_t>(reader.config.own_net);
    header.origin_node = static_cast<std::uint16_t>(reader.config.own_node);
    if (kind == 'N') {
        // Net mail goes back to where the message came from, so its origin becomes the
        // destination.
        header.destination_net = answered.origin_net;
        header.destination_node = answered.origin_node;
    } else if (kind == 'E') {
        header.destination_net = reader.config.section_echo_net[section_index(reader)];
        header.destination_node = reader.config.section_echo_node[section_index(reader)];
    }
    // The work header is set first; the next assignment changes what answered refers to.
    base.work() = header;
    base.current() = header;
    return header.number;
}

}  // namespace zq::messages
