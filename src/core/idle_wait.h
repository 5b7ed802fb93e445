#pragma once
// What a started node does until the session loop takes over: shows its screen, keeps the
// console alive and waits, without using the processor, for a shutdown request.
namespace zq {
struct Node;
}

namespace zq::core {

[[noreturn]] void wait_for_shutdown(Node& node);

}  // namespace zq::core
