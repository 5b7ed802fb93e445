#pragma once
// What zqboard knows of each node, learnt from the node's event lines (node/event_log.h), and the
// status file that `zqboard status` reads: run/status in the board's folder, one line per node,
//   <node> TAB <port> TAB <state> TAB <since, local time> TAB <caller>
// rewritten whole (temp + rename) whenever a node's state changes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::board {

enum class NodeState { Starting, Waiting, Connected, OnLine, InDoor, Paused, Stopped };

std::string_view state_name(NodeState state);

struct NodeStatus {
    int node_number = 0;
    int port = 0;
    NodeState state = NodeState::Starting;
    std::int64_t since = 0;   // seconds since the epoch
    std::string caller;       // the caller's name while one is on line
};

// Takes one event line of the node (without the "node N: " prefix); true when the state changed.
bool apply_event(NodeStatus& status, std::string_view event, std::int64_t now);

// A node's output line split into its node number and event text, when it is an event line.
struct EventLine {
    int node_number = 0;
    std::string_view text;
};
std::optional<EventLine> split_event_line(std::string_view line);

std::string status_file_text(const std::vector<NodeStatus>& nodes);
std::vector<NodeStatus> parse_status_file(std::string_view text);
// The table `zqboard status` prints.
std::string status_table(const std::vector<NodeStatus>& nodes);

}  // namespace zq::board
