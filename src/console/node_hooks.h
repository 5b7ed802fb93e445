#pragma once
// Connects the node's upward calls (node/node_hooks.h) to the sysop's console and the user file.
namespace zq {
struct Node;
}

namespace zq::console {

void install_node_hooks(Node& node);

}  // namespace zq::console
