#pragma once
// Outside programs run with an argument vector (never through a shell), waited for with poll().
#include <string>
#include <vector>

#include "platform/result.h"

namespace zq {
struct Node;
}

namespace zq::core {

// Runs argv[0] with argv and waits for it; the exit status (or 128 + signal), or the errno of a
// failed start.
Result<int, int> run_child(Node& node, const std::vector<std::string>& argv);

// Waits for one key at the console; returns at once when the console has no keyboard.
void wait_for_console_key(Node& node);

}  // namespace zq::core
