#pragma once
// The new-mail search over every section: Read Your Mail (messages to the caller or to all),
// Read New Mail (every message newer than a date) and the check at log-on (unreceived messages to
// the caller since the last mail scan).
#include "messages/mail_reader.h"

namespace zq::messages {

enum class MailScope {
    ToCaller,   // messages to the caller, to "ALL" or to no name
    AllNew,     // every visible message
};

void mail_check(MailReader& reader, bool ask_date, MailScope scope);

}  // namespace zq::messages
