#pragma once
// P: the sysop at the console deletes the messages from or to one caller in every section, each
// shown and confirmed, or all at once.
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::sysop {

void purge_messages(Node& node, io::CallerDialogue& dialogue);

}  // namespace zq::sysop
