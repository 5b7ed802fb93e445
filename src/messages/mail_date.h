#pragma once
// The dates of the new-mail searches: the 24-character calendar texts of message headers and of
// the caller's last mail scan ("Www Mmm dd hh:mm:ss yyyy"), and the MMDDYY answers callers type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zq::messages {

// The calendar text of message headers for a local-epoch time: "Www Mmm dd hh:mm:ss yyyy", the
// day of the month with a leading zero (the console's date text pads it with a blank instead).
std::string message_date_text(std::int64_t local_seconds);

// Month 1-12 of a three-letter English month name; 0 when it is none.
int month_number(std::string_view name);

// The text read as local time, in local-epoch seconds (as the records keep times). 0 for a text
// that is not a calendar text: shorter than 19 characters, holding a '-', or a year outside
// 1970-2100. Fields are read by position and bounded, so a damaged header gives a wrong date,
// never a fault.
std::int64_t date_value(std::string_view text);

// The calendar text of midnight at the start of an MMDDYY answer, "xxx Mmm dd 00:00:00 yyyy";
// nullopt unless the answer is six digits with a month 01-12 and a day 01-31. Years below 80
// are 20yy, the others 19yy.
std::optional<std::string> date_of_answer(std::string_view answer);

}  // namespace zq::messages
