#pragma once
// A new caller's first steps (registration, password, terminal settings) and the pieces the
// main menu shares with them.
namespace zq {
struct Node;
}

namespace zq::users {

// "Do You Want to Register", the form, the first password and the terminal settings. A caller
// who declines is disconnected.
void new_caller_setup(Node& node);

// Asks for a new password twice until both agree and it has 4 to 13 characters; true when the
// caller's record holds it.
bool choose_password(Node& node);

// The caller's terminal settings menu (line feeds, prompt bell, screen length), then for
// callers above level 1 the offer to update the personal information.
void installable_parameters(Node& node);

// The daily minutes of the caller's level (a level outside 1 to 11 counts as 1). A locked-out
// caller (level 11) is told and disconnected; the result is then 0.
int set_daily_minutes(Node& node);

}  // namespace zq::users
