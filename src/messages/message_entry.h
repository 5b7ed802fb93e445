#pragma once
// Writing a message or a reply: the header, then the text with the full-screen editor or the
// line editor and its edit commands, then the save. While it runs the node is busy for the other
// nodes; that is undone on every way out (saved, abandoned, timed out or hung up).
#include <cstdint>

#include "messages/mail_reader.h"

namespace zq::messages {

// answered 0: a new message (main-menu E); otherwise a reply to that message of the open section,
// which is loaded as the current header. -1 when the header dialogue was given up, otherwise 0.
int enter_message(MailReader& reader, std::int32_t answered);

}  // namespace zq::messages
