#pragma once
// Listings of a section: the scan shows each message's header block, the zippy scan one line per
// message. Neither shows deleted messages, private messages of others or denied sections, and
// neither marks anything received.
#include <string>

#include "messages/mail_reader.h"

namespace zq::messages {

enum class ScanForm {
    Headers,   // main-menu S
    Zippy,     // main-menu Z
};

void scan_messages(MailReader& reader, ScanForm form);

// The zippy scan's line for the current message, coloured, with its line end.
void zippy_line(MailReader& reader);

}  // namespace zq::messages
