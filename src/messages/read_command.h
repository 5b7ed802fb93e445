#pragma once
// The read command and its read modes: all messages from a number, from or to a caller, new
// messages of the section, by subject; the start-number and new-date questions they share.
#include <cstdint>

#include "messages/mail_reader.h"
#include "messages/read_loop.h"

namespace zq::messages {

enum class DateQuestion { Skip, Ask };

// Main-menu R.
void read_messages(MailReader& reader);

// "Start at Which Number": loads the message to start from and gives its number; 0 when there is
// nothing to read, -1 when nothing could be loaded.
std::int32_t choose_start(MailReader& reader);

// Read modes F (ReadFilter::From) and T (ReadFilter::To).
void search_by_name(MailReader& reader, ReadFilter filter);

// Read mode N: the messages of the section newer than a date.
void new_in_section(MailReader& reader);

// The date from which messages count as new, as a date_value: the caller's last mail scan, or
// (asked) a date typed as MMDDYY.
std::int64_t ask_new_date(MailReader& reader, DateQuestion question);

// The decimal value at the start of an answer; 0 when it does not start with a digit or is too
// large for a message number.
std::int32_t leading_number(std::string_view text);

// Loads the first message of the open section that is not deleted; false when there is none.
bool load_first_message(MessageBase& base, ReadText read_text);

// "Searching Section %02d: %-26s".
std::string searching_section_line(const MailReader& reader);

}  // namespace zq::messages
