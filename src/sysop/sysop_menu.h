#pragma once
// The sysop menu (main-menu 7): maintenance of callers, uploads, comments and answers, the file
// databases and the messages, for callers of level 9 and 10. Some keys are the sysop's alone
// (level 10), one the sysop's at the console only (P); keys a caller may not use do nothing.
#include <string_view>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::sysop {

inline constexpr std::string_view kShortMenu = "Sysop Functions: R,L,C,J,N,A,D,S,I,E,Q,T,G,X,? for Menu";

enum class SysopMenuEnd {
    Refused,   // the caller is below level 9
    Quit,      // Q, or the caller has gone
    Goodbye,   // G: the caller logs off now
};

SysopMenuEnd sysop_menu(Node& node, io::CallerDialogue& dialogue);

}  // namespace zq::sysop
