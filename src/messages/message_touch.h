#pragma once
// Read-loop T (the sysop at the console): a message is dated now, and a network message written
// here is marked to be sent out again by the mail processor (its attribute word cleared).
#include "messages/mail_reader.h"

namespace zq::messages {

void touch_message(MailReader& reader);

}  // namespace zq::messages
