#pragma once
// The mail commands on line: the read, scan and mail-check dialogues run for the node's caller,
// through the caller's dialogue and the node's screen, user file and statistics.
#include "messages/message_base.h"

namespace zq {
struct Node;
}

namespace zq::messages {

void read_command(Node& node);        // main-menu R
void read_your_mail(Node& node);      // main-menu Y
void read_new_mail(Node& node);       // main-menu N
void scan_command(Node& node);        // main-menu S
void zippy_command(Node& node);       // main-menu Z
void enter_command(Node& node);       // main-menu E
void kill_command(Node& node);        // main-menu K
// After "Check for New Messages to You (Y/n)? ": unreceived mail to the caller since his last scan.
void logon_mail_check(Node& node);

// The new-mail indicator of the node's statistics, raised when a message is added.
class NodeNewMail final : public NewMailIndicator {
public:
    explicit NodeNewMail(Node& node) : node_(node) {}
    void raise() override;

private:
    Node& node_;
};

// Lets go of the open section (after every command, and whenever the call ends).
void close_mail(Node& node);

}  // namespace zq::messages
