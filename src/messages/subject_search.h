#pragma once
// The subject search: up to ten phrases, separated by '|', looked for in the names and subject of
// each message and, in a detailed search, in its text, without regard to case.
#include <string_view>

#include "messages/mail_reader.h"

namespace zq::messages {

// Cuts an answer (already upper case) into the table's phrases at each '|'. Blanks count; an
// empty phrase never matches.
void split_subjects(SubjectTable& table, std::string_view answer);

// Read mode S: asks for the phrases and the kind of search and runs the read loop over the
// messages that match.
void subject_search(MailReader& reader);

// Whether the current message matches a phrase; a hit is shown and waits for Enter.
bool subject_test(MailReader& reader);

}  // namespace zq::messages
