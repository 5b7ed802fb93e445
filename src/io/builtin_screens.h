#pragma once
// The screens shown when the sysop has not written a welcome file or a menu file.
namespace zq {
struct Node;
}

namespace zq::io {

// Double lines around "Welcome to <board>" and "Sysop:  <name>", centred.
void welcome_banner(Node& node);
// The main menu's commands in a box of line-drawing characters.
void builtin_menu(Node& node);

}  // namespace zq::io
