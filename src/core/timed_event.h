#pragma once
// The daily automatic exit (auto_exit_hour). The event is armed at any check made before that
// hour, so a node started after it waits for the next day; once armed it stays armed for the
// rest of the run. The waiting screen and the main menu both check it.
namespace zq {
struct Node;
}

namespace zq::core {

// Arms the event when the hour is below auto_exit_hour; true when it is armed and the hour has
// reached auto_exit_hour (so an hour of 0 never arms it).
bool timed_event_due(Node& node);

// The main menu's check: at the first prompt after the hour the caller is warned, at the first
// prompt more than three minutes later the call is ended and the program takes its auto exit.
void check_timed_event(Node& node);

}  // namespace zq::core
