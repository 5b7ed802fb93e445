#pragma once
// The read loop: the messages of the open section from the current one on, each followed by the
// command prompt (next, previous, a number, again, reply, forward, quit; touch and move for the
// sysop at the console). In the mail check it shows one message and hands the walk back.
#include <string_view>

#include "messages/mail_reader.h"

namespace zq::messages {

enum class ReadFilter {
    None,
    From,      // only messages from state.search_name
    To,        // only messages to state.search_name
    Subject,   // only messages that pass the subject test
};

inline constexpr std::string_view kUnableToFindText = "Unable to Find Message";

// 'Q' when the caller quit, otherwise 0. The section is closed afterwards, except in the mail
// check when the loop hands the walk back (the caller goes on along the chain).
char read_loop(MailReader& reader, ReadFilter filter);

}  // namespace zq::messages
