/*
 * Turns typed lines, copied text or an imported file into one body and appends it to the open
 * section as a new message. All three ways meet in one append step, which adds the network lines,
 * keeps the length within 16 bits and reports failures to the caller. The header has to be ready
 * in the message base beforehand. A result without a number means nothing should be linked to the
 * message.
 */
#include "messages/message_writer.h"

#include <algorithm>
#include <limits>

#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kMaxTextLength = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kImportBlock = 80;
constexpr std::size_t kImportNameLength = 50;

// Appends body (cut so that the whole text fits the 16-bit length) and the network lines.
std::optional<std::int32_t> append(MailReader& reader, std::string_view body) {
    MessageBase& base = reader.base;
    std::string tail;
    if (network_section(reader)) tail = reader.config.tear_line + reader.config.origin_line;
    // The tail is limited first, so the subtraction below can't go under zero. With a tail of 100
    // bytes, a body of 65,600 is cut to 65,435, and the two together come to exactly 65,535.
    tail.resize(std::min(tail.size(), kMaxTextLength));
    if (body.size() + tail.size() > kMaxTextLength) {
        body = body.substr(0, kMaxTextLength - tail.size());
        reader.dialogue.put_line(kTruncatedText);
    }
    // The append has to be started before any text is added. The message gets its number only from
    // finish_append, once body and tail are both in.
    if (!base.append_message().ok()) {
        reader.dialogue.put_line(kNoSectionText);
        reader.dialogue.put_line(kWriteErrorText);
        return std::nullopt;
    }
    auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    base.append_text(bytes(body));
    base.append_text(bytes(tail));
    auto number = base.finish_append(reader.services.new_mail());
    if (!number) {
        reader.dialogue.put_line(kWriteErrorText);
        return std::nullopt;
    }
    return *number;
}

}  // namespace

bool network_section(const MailReader& reader) {
    const char kind = reader.kind();
    return kind == 'E' || kind == 'N';
}

std::optional<std::int32_t> save_lines(MailReader& reader, const MessageLines& lines) {
    reader.dialogue.put_line(kWritingText);
    std::string body;
    for (const std::string& line : lines) {
        // The return is added here because the editors keep lines without it; a full line of 80
        // characters therefore takes 81 bytes.
        body += line;
        body += '\r';
    }
    return append(reader, body);
}

std::optional<std::int32_t> write_message(MailReader& reader, std::span<const std::string> prefix,
                                          std::span<const std::uint8_t> text) {
    reader.dialogue.put_line(kWritingText);
    std::string body;
    for (std::size_t i = 0; i < prefix.size() && i < kMaxPrefixLines && !prefix[i].empty(); ++i) body += prefix[i];
    body.append(text.begin(), text.end());
    return append(reader, body);
}

std::optional<std::int32_t> import_message(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    // Kept as typed: a host path is case-sensitive, and DOS paths are found whatever their case.
    const std::string name =
        dialogue.ask("*Full* Name of File to Import? ", kImportNameLength, io::Echo::Text);
    if (name.empty()) return std::nullopt;
    const std::size_t room = reader.base.text().size();
    // One byte more than the buffer holds is asked for, so a file too large for it is noticed
    // without reading the rest.
    auto file = reader.services.read_file(name, room + 1);
    if (!file) {
        dialogue.put_line("Unable to Open File");
        return std::nullopt;
    }
    if (!reader.base.is_open()) {
        dialogue.put_line("Unable to Import File");
        return std::nullopt;
    }
    // Whole blocks while the text stays within the buffer; a file with more is said to be cut.
    std::string body;
    std::size_t taken = 0;
    while (taken < file->size()) {
        const std::size_t block = std::min(kImportBlock, file->size() - taken);
        // A block that would just fill the buffer is refused as well. With room for 200 bytes, a
        // file of 170 is taken whole, but one of 200 stops after 160 and is reported as cut.
        if (taken + block >= room) break;
        const auto first = file->begin() + static_cast<std::ptrdiff_t>(taken);
        dialogue.put_text(std::string_view(reinterpret_cast<const char*>(&*first), block));
        std::copy_if(first, first + static_cast<std::ptrdiff_t>(block), std::back_inserter(body),
                     [](std::uint8_t byte) { return byte != '\n' && byte != 0x1A; });
        // Counts bytes as read from the file, so the dropped line feeds use up room too.
        taken += block;
    }
    dialogue.new_line();
    if (taken < file->size()) dialogue.put_line(kTruncatedText);
    return append(reader, body);
}

void link_reply(MailReader& reader, std::int32_t reply, std::int32_t answered) {
    MessageBase& base = reader.base;
    // Loads the answered message as the current header, replacing the one just written. A reply
    // number other than 0 is left alone, so the first answer stays noted.
    if (!base.find_message(answered, ReadText::Yes) || base.current().reply != 0) return;
    // The whole header is copied first, so that rewriting it changes nothing but the reply number.
    base.work() = base.current();
    base.work().reply = reply;
    base.rewrite_header(answered);
}

}  // namespace zq::messages
