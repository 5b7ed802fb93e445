/*
 * Keeps track of what each node is doing and carries that through a small text file. A line of
 * node output goes through split_event_line, and the event it holds through apply_event, which
 * updates that node's NodeStatus. status_file_text writes the statuses as tab-separated lines,
 * parse_status_file reads them back, and status_table lays them out for people. The writer and the
 * reader share state_name, so changing a state's name also changes the file format.
 */
#include "board/node_status.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace zq::board {
namespace {

constexpr std::size_t kMaxCallerName = 64;

// The whole text must be a number: empty text, overflow, blanks and trailing characters give
// nullopt.
std::optional<std::int64_t> number_in(std::string_view text) {
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A time of 0 or less counts as not set and gives an empty text, which leaves the column blank in
// the table.
std::string local_time_text(std::int64_t seconds) {
    if (seconds <= 0) return "";
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Tabs and line ends would break the file's fields.
std::string field(std::string_view text) {
    std::string out(text.substr(0, kMaxCallerName));
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

std::string_view state_name(NodeState state) {
    switch (state) {
    case NodeState::Starting: return "starting";
    case NodeState::Waiting: return "waiting";
    case NodeState::Connected: return "connected";
    case NodeState::OnLine: return "on line";
    case NodeState::InDoor: return "in a door";
    case NodeState::Paused: return "restarting";
    case NodeState::Stopped: return "stopped";
    }
    // Reached only by a value that is none of the enumerators; a new state without a case would
    // end up here too.
    return "?";
}

// Works on copies and stores them only when something differs, so a repeated event leaves since at
// the time the state began. Returns true when the status changed; an event it does not know
// changes nothing and gives false.
bool apply_event(NodeStatus& status, std::string_view event, std::int64_t now) {
    NodeState state = status.state;
    std::string caller = status.caller;
    if (event == "waiting for calls") {
        state = NodeState::Waiting;
        caller.clear();
    } else if (event == "caller connected" || event == "local call") {
        state = NodeState::Connected;
        caller.clear();
    } else if (starts_with(event, "logged on as ")) {
        state = NodeState::OnLine;
        // 13 is the length of "logged on as ", so "logged on as JOHN" gives "JOHN". Change both
        // together.
        caller = field(event.substr(13));
    } else {
        return false;
    }
    if (state == status.state && caller == status.caller) return false;
    status.state = state;
    status.caller = std::move(caller);
    status.since = now;
    return true;
}

std::optional<EventLine> split_event_line(std::string_view line) {
    if (!starts_with(line, "node ")) return std::nullopt;
    // The search starts after the 5 characters of "node ". In "node 12: caller connected" the
    // colon is at 7, so the number is the 2 characters from 5 and the event starts at 9. A later
    // ": " stays part of the event.
    std::size_t colon = line.find(": ", 5);
    if (colon == std::string_view::npos) return std::nullopt;
    auto number = number_in(line.substr(5, colon - 5));
    if (!number || *number < 0 || *number > 999) return std::nullopt;
    return EventLine{static_cast<int>(*number), line.substr(colon + 2)};
}

std::string status_file_text(const std::vector<NodeStatus>& nodes) {
    std::string text;
    for (const NodeStatus& node : nodes) {
        // The caller passes through field() again because a tab or line end in it would shift the
        // fields for the reader.
        text += std::to_string(node.node_number) + '\t' + std::to_string(node.port) + '\t' +
                std::string(state_name(node.state)) + '\t' + std::to_string(node.since) + '\t' + field(node.caller) + '\n';
    }
    return text;
}

std::vector<NodeStatus> parse_status_file(std::string_view text) {
    std::vector<NodeStatus> nodes;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view fields[5];
        std::size_t count = 0;
        // An empty caller still counts as a field: after the fourth tab the rest is empty, no tab
        // is found and count reaches 5. Lines with fewer fields are skipped, and text after a
        // fifth tab is ignored.
        while (count < 5) {
            std::size_t tab = line.find('\t');
            fields[count++] = line.substr(0, tab);
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        if (count != 5) continue;
        auto number = number_in(fields[0]);
        auto port = number_in(fields[1]);
        auto since = number_in(fields[3]);
        if (!number || !port || !since) continue;
        NodeStatus node;
        node.node_number = static_cast<int>(*number);
        node.port = static_cast<int>(*port);
        node.since = *since;
        node.caller = field(fields[4]);
        // A state name that matches none of those below leaves the node as Starting instead of
        // losing its line.
        node.state = NodeState::Starting;
        for (NodeState s : {NodeState::Starting, NodeState::Waiting, NodeState::Connected, NodeState::OnLine,
                            NodeState::InDoor, NodeState::Paused, NodeState::Stopped})
            if (state_name(s) == fields[2]) node.state = s;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::string status_table(const std::vector<NodeStatus>& nodes) {
    std::string table = "Node  Port  State       Since                Caller\n";
    for (const NodeStatus& node : nodes) {
        char line[160];
        // The widths match the heading above, so a longer state name or another time format needs
        // both changed. snprintf cuts a row that is too long for the buffer, and its line end goes
        // with it.
        std::snprintf(line, sizeof line, "%-4d  COM%-2d %-11s %-20s %s\n", node.node_number, node.port,
                      std::string(state_name(node.state)).c_str(), local_time_text(node.since).c_str(),
                      node.caller.c_str());
        table += line;
    }
    return table;
}

}  // namespace zq::board
