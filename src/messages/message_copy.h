#pragma once
// Copies of a message elsewhere: forwarding it to another caller (behind lines that say where
// it came from, and up to two lines of comment) and the sysop's move to another section. Both
// let go of the first section before the other is opened, so a node never holds two sections;
// the message is looked up again by number afterwards.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "messages/mail_reader.h"

namespace zq::messages {

// Initial capitals: the first character and every one after a blank upper case, the other
// letters lower case.
std::string title_case(std::string_view text);

// Where a forwarded message came from, as its first lines tell.
struct ForwardedFrom {
    std::string sender;
    std::string addressee;
    std::string posted;
    std::string section_title;
};

// The lines a forwarded message starts with; comments are the caller's up to two lines (an empty
// one ends them). The list ends at its first empty line. No line is cut: names and titles are
// whatever length the files hold.
std::array<std::string, 8> forward_prefix(const ForwardedFrom& from, std::string_view forwarder,
                                          std::span<const std::string> comments);

// Read-loop F and M, with the message loaded (its text in the text buffer). The read loop goes on
// with the same message afterwards.
void forward_message(MailReader& reader);
void move_message(MailReader& reader);

}  // namespace zq::messages
