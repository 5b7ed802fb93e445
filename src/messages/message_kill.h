#pragma once
// Main-menu K: a caller deletes one of his own messages by number (or only flags it for the
// sysop, when the board lets the sysop alone delete).
#include "messages/mail_reader.h"

namespace zq::messages {

void kill_message(MailReader& reader);

}  // namespace zq::messages
