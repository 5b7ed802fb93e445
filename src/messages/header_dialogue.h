#pragma once
// The header of a new message (section, addressee, subject, privacy, network address) and the
// header of a reply, prepared in the current and the work header of the message base.
#include <cstdint>
#include <string>
#include <string_view>

#include "messages/mail_reader.h"

namespace zq::messages {

inline constexpr std::string_view kPrivatePrompt = "Private Message (y/N)? ";
inline constexpr std::size_t kSubjectLength = 70;

// Asks for everything a new message needs and opens its section. False when no message may be
// written: no section chosen, an addressee refused, or a net address with net or node 0.
bool header_dialogue(MailReader& reader);

// Prepares the answer to message number (loaded as the current header) in the open section.
// Gives the number the reply is expected to get.
std::int32_t reply_header(MailReader& reader, std::int32_t number);

// "RE: " in front of the answered subject unless it has one already, cut to a subject's length.
std::string reply_subject(std::string_view subject);

// Whether a reply to this name is public without asking: "ALL", or "ALL " and more.
bool addressed_to_all(std::string_view name);

}  // namespace zq::messages
