#include "messages/message_copy.h"

#include <vector>

#include "messages/header_dialogue.h"
#include "messages/message_writer.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kCommentLength = 77;

// What a copy takes along while the first section is closed: the text as read and the header.
struct TakenMessage {
    std::int32_t number = 0;
    int section = 0;
    formats::MessageHeader header;
    std::vector<std::uint8_t> text;
};

TakenMessage take_message(MailReader& reader) {
    MessageBase& base = reader.base;
    TakenMessage taken{base.current().number, reader.section(), base.current(), {}};
    // The stored to name, not the sysop's name that stood in for "SYSOP" on the screen.
    if (reader.state.substituted_number == taken.number) taken.header.to_name = reader.state.stored_to_name;
    std::string_view text = base.text().text_view();
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    taken.text.assign(text.begin(), text.end());
    base.text().clear();
    base.close_section();
    return taken;
}

// Back in the first section, on the message the copy was made of.
void reopen(MailReader& reader, const TakenMessage& taken) {
    reader.base.close_section();
    reader.base.set_section_number(taken.section);
    if (reader.choose_section(SelectionForm::Direct)) reader.base.find_message(taken.number, ReadText::Yes);
}

// A date text that ends in a control character (a line end left by another program) loses it.
std::string posted_for_prefix(std::string posted) {
    if (!posted.empty() && static_cast<unsigned char>(posted.back()) < 14) posted.pop_back();
    return posted;
}

}  // namespace

std::string title_case(std::string_view text) {
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const char c = result[i];
        const bool starts_word = i == 0 || result[i - 1] == ' ';
        if (starts_word) {
            result[i] = platform::upper_case(c);
        } else if (c >= 'A' && c <= 'Z') {
            result[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

std::array<std::string, 8> forward_prefix(const ForwardedFrom& from, std::string_view forwarder,
                                          std::span<const std::string> comments) {
    std::array<std::string, 8> lines;
    lines[0] = "  +Message Originally From: " + title_case(from.sender) + ", To: " + title_case(from.addressee) + "\r";
    lines[1] = "  +Date: " + posted_for_prefix(from.posted) + "\r";
    lines[2] = "  +Area: " + from.section_title + "\r";
    lines[3] = "  +Forwarded by " + title_case(forwarder) + " [ZQ-BBS]\r";
    lines[4] = " \r";
    std::size_t at = 5;
    for (std::size_t i = 0; i < comments.size() && i < 2 && !comments[i].empty(); ++i) lines[at++] = comments[i] + "\r";
    lines[7] = " \r";
    return lines;
}

void forward_message(MailReader& reader) {
    const TakenMessage taken = take_message(reader);
    const ForwardedFrom from{
        .sender = taken.header.from_name.empty() ? reader.sender(taken.header) : taken.header.from_name.text(),
        .addressee = taken.header.to_name.empty() ? reader.addressee(taken.header) : taken.header.to_name.text(),
        .posted = taken.header.posted.text(),
        .section_title = std::string(section_name(reader.config, taken.section)),
    };
    if (header_dialogue(reader)) {
        reader.dialogue.put_line("Enter Comment, up to Two Lines (Depress [Enter] to Quit)");
        std::array<std::string, 2> comments;
        for (std::string& comment : comments) {
            comment = reader.dialogue.ask("", kCommentLength, io::Echo::Text);
            if (comment.empty()) break;
        }
        const auto prefix = forward_prefix(from, reader.caller.name, comments);
        write_message(reader, prefix, taken.text);
    }
    reopen(reader, taken);
}

void move_message(MailReader& reader) {
    const TakenMessage taken = take_message(reader);
    bool written = false;
    if (reader.choose_section(SelectionForm::Interactive)) {
        // Everything but the chain and the number stays as the message had it.
        reader.base.work() = taken.header;
        written = write_message(reader, {}, taken.text).has_value();
    }
    reader.base.close_section();
    reader.base.set_section_number(taken.section);
    if (!written) return reopen(reader, taken);
    reader.dialogue.put_line("Deleting Original...");
    reopen(reader, taken);
    if (reader.base.current().number == taken.number) reader.base.mark_deleted(taken.number);
}

}  // namespace zq::messages
