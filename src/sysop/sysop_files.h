#pragma once
// The files the sysop reads from the sysop menu: the callers' comments (R), the answers to a
// questionnaire (N) and this node's caller log (L), each offered to the sysop for deletion.
#include <string>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::sysop {

// Shows the file (a DOS path, or a host path beginning with "/"); the sysop is then asked
// "Kill (y/N)? ", and Y deletes it while no other node holds it.
void show_sysop_file(Node& node, io::CallerDialogue& dialogue, const std::string& path);

void read_comments(Node& node, io::CallerDialogue& dialogue);
void read_answers(Node& node, io::CallerDialogue& dialogue);
void list_caller_log(Node& node, io::CallerDialogue& dialogue);

}  // namespace zq::sysop
