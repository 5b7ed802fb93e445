#pragma once
// A test node with a caller on a scripted line: carrier up, the port open, idle console.
#include <string>

#include "node/node.h"
#include "serial/scripted_line.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::testing {

// Puts a scripted line behind the node's port: open, carrier up.
inline serial::ScriptedLine* attach_scripted_line(TestNode& t) {
    auto device = std::make_unique<serial::ScriptedLine>(&t.clock);
    serial::ScriptedLine* line = device.get();
    t->com.device = std::move(device);
    t->com.port_open = true;
    t->call.carrier = true;
    return line;
}

struct CallerLine {
    TestNode t;
    serial::ScriptedLine* line = attach_scripted_line(t);

    CallerLine() {
        t->call.caller_level = 5;
        t->config.max_idle_seconds = 180;
    }
    Node& operator*() { return *t; }
    Node* operator->() { return t.node.get(); }

    // The text of one row of the local screen, trailing blanks removed.
    std::string screen_row(int row) const {
        return zq::testing::screen_row(t.node->screen, row);
    }
    void sysop_types(std::string_view keys) {
        for (char c : keys) t->console.local_keys.push_back(static_cast<std::uint8_t>(c));
    }
};


}  // namespace zq::testing
