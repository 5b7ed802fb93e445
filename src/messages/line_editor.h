#pragma once
// The line editor: typing lines (a word that does not fit is carried to the next line), listing
// them, and the edit commands on one line (delete, replace a string, retype).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "messages/mail_reader.h"
#include "messages/message_text.h"

namespace zq::messages {

// Lines typed from lines.size() + 1 on, until an empty line or the largest count.
void enter_lines(MailReader& reader, MessageLines& lines, std::size_t largest);

// "Which line (1 - %d)?  ": a line number, or 0 when the answer names none.
std::size_t ask_line_number(MailReader& reader, std::size_t count);

// Lines from to to (counted from 1), each with its number; nothing when from names no line.
void list_lines(MailReader& reader, const MessageLines& lines, std::size_t from, std::size_t to);

// The commands on line number (from 1); 0 or a number past the last line does nothing.
void delete_line(MailReader& reader, MessageLines& lines, std::size_t number);
void replace_string(MailReader& reader, MessageLines& lines, std::size_t number);
void retype_line(MailReader& reader, MessageLines& lines, std::size_t number);

// The line with the first occurrence of search (matched without regard to case) replaced;
// nullopt when search does not occur (or is empty).
std::optional<std::string> replace_first(std::string_view line, std::string_view search, std::string_view replacement);

// Where a line that wrapped is cut: its unfinished last word goes on to the next line.
struct CarriedWord {
    std::string line;    // what stays
    std::string word;    // what goes on
};
CarriedWord carry_last_word(std::string_view line);

}  // namespace zq::messages
