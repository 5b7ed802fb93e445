#pragma once
// What the session driver knows about the call beside the call state: its texts, the menu's
// one-time switches, the timed event and whether the end of the call has been recorded.
#include <cstdint>
#include <string>

namespace zq::core {

// The daily automatic exit (see core/timed_event.h).
struct TimedEventState {
    bool armed = false;
    std::int64_t warning_time = 0;   // local second of the three-minute warning; 0 before it
};

struct SessionState {
    bool new_caller = false;              // the name was not found in the user file
    int daily_minutes = 0;                // the minutes of the caller's level (or the 300-baud limit)
    std::string last_call_text;           // 24-character date text of the last call
    std::string call_start_text;          // 24-character date text of call_start
    std::string logoff_text;              // date text stored when the call ended
    std::string time_online_text = "00:00:00";
    std::string logoff_online_text;       // the connect time the goodbye showed; empty until then
    bool show_menu_once = false;          // "?" in expert mode: the menu at the next prompt
    bool directory_mismatch = false;      // file locations changed, databases not rebuilt
    bool call_recorded = false;           // statistics and user log written for this call
    bool hung_up = false;                 // hang_up has run for this call
    TimedEventState timed_event;
};

}  // namespace zq::core
