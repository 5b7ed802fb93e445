#pragma once
// Writing a new message into the open section from the prepared work header: the typed lines,
// a copied text behind prefix lines (forwarding, moving), or a text file the sysop imports; the
// tear and origin lines that end every message of an echo or net section; and the answered
// message's note of its first reply.
//
// The number comes from the append, under the section's lock, never from what was read when the
// section was opened: two nodes writing at once can never give out the same number. The 16-bit
// text length is never allowed to wrap: a text that would pass 65 535 bytes with its tear and
// origin lines is cut ("File too Large-Truncated") and the lines still end it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "messages/mail_reader.h"
#include "messages/message_text.h"

namespace zq::messages {

inline constexpr std::string_view kWritingText = "Writing Message";
inline constexpr std::string_view kWriteErrorText = "Error Writing New Message-Abort";
inline constexpr std::string_view kTruncatedText = "File too Large-Truncated";
inline constexpr std::size_t kMaxPrefixLines = 8;

// Echo and net sections end every message with the tear and origin lines.
bool network_section(const MailReader& reader);

// "Writing Message", then the lines (each ended by a carriage return) as a new message. The
// number the message received; nullopt (said to the caller) when it could not be written.
std::optional<std::int32_t> save_lines(MailReader& reader, const MessageLines& lines);

// The prefix lines, up to the first empty one (each carries its own carriage return), followed
// by text, as a new message.
std::optional<std::int32_t> write_message(MailReader& reader, std::span<const std::string> prefix,
                                          std::span<const std::uint8_t> text);

// The sysop's import of a text file as the message (line feeds and Ctrl-Z dropped, every byte
// echoed), cut to the text buffer.
std::optional<std::int32_t> import_message(MailReader& reader);

// Notes reply as the first answer of message answered, unless it has one already.
void link_reply(MailReader& reader, std::int32_t reply, std::int32_t answered);

}  // namespace zq::messages
