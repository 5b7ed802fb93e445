#pragma once
// The news files NEWS001 to NEWS020 of the text directory (gaps allowed).
namespace zq {
struct Node;
}

namespace zq::bulletins {

// asked: the caller's own command, every news file. Otherwise (after logon) only those changed
// since the last call, and none in a local call or after a door, except that a level-1 caller
// sees them all.
void show_news(Node& node, bool asked);

}  // namespace zq::bulletins
