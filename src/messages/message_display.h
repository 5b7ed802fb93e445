#pragma once
// One message as the caller sees it: who may see it, its header block, its text, and what
// reading it changes (the received mark, the offer to delete it).
#include <cstdint>
#include <string_view>

#include "messages/mail_reader.h"

namespace zq::messages {

inline constexpr std::string_view kUpdatingText = "Updating Message Info";
inline constexpr std::string_view kDeletePrompt = "Delete message (y/N)? ";

enum class Pause { No, Yes };

// Not deleted, numbered, not private to someone else, and in a section the caller is not denied.
bool message_visible(MailReader& reader);

// The sysop reading a local section sees mail to "SYSOP" as mail to himself: the current header's
// to name becomes his (in memory only).
void substitute_sysop(MailReader& reader);

// The caller is neither the writer nor the addressee (the sysop owns every message).
bool current_not_mine(const MailReader& reader);

// The header block: sender and addressee, number and section, subject, dates, reply notes.
void show_header(MailReader& reader);
// The text, then the received mark for the addressee and, with pause, the offer to delete it.
void show_body(MailReader& reader, Pause pause);
// Both, when the message is visible.
void show_message(MailReader& reader, Pause pause);

// Deletes message number (the current one), or only flags it when the sysop alone may delete.
void delete_message(MailReader& reader, std::int32_t number);

}  // namespace zq::messages
