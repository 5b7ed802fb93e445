#pragma once
// Numbered bulletins in the text directory: BULL000 is their menu, BULL001 to BULL099 the
// bulletins (contiguous from 001), BULLnnnA to BULLnnnZ further pages of bulletin nnn.
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::bulletins {

// -1 when the file (a DOS path) cannot be opened; 1 for a level-1 caller; otherwise 1 when the
// file was changed after the caller's last call (to the minute), else 0.
int is_new_since_last_call(Node& node, std::string_view dos_path);

// "The Following Bulletins or Areas are New or Changed:" and the new bulletins and pages.
void list_new_bulletins(Node& node);

// The bulletin menu: the new ones, BULL000, then bulletins by number and page letter.
void bulletin_menu(Node& node);

}  // namespace zq::bulletins
