#pragma once
// The short time displays of the main menu and the logoff.
#include <cstdint>
#include <string>

namespace zq {
struct Node;
}

namespace zq::bulletins {

// "Time Remaining: hh:mm:ss" of today's allowance; for sysops the reminder that the file
// databases need rebuilding.
void show_time_remaining(Node& node);
// "Time is:  " and the date text.
void show_time(Node& node);
// "Connect Time: hh:mm:ss" since the call began; the text is kept for the user log.
void show_connect_time(Node& node);

// Seconds as "hh:mm:ss".
std::string clock_text(std::int64_t seconds);

}  // namespace zq::bulletins
