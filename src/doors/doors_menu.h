#pragma once
// The doors menu of the main menu's O: the list of doors from the text file DOORS, then the key
// of the door to open (keys that begin with a letter; the others are reached elsewhere).
namespace zq {
struct Node;
}
namespace zq::io {
class CallerDialogue;
}

namespace zq::doors {

// 1 for a caller who may not open doors yet, 0 when no door is open or nothing was chosen,
// otherwise what run_door gave. The drop files are gone afterwards.
int doors_menu(Node& node, io::CallerDialogue& dialogue);

}  // namespace zq::doors
