#pragma once
// A test node with a caller on a scripted line: carrier up, the port open, idle console.
#include <string>

#include "node/node.h"
#include "serial/scripted_line.h"
#include "test_node.h"

namespace zq::testing {

struct CallerLine {
    TestNode t;
    serial::ScriptedLine* line;

    CallerLine() {
        auto device = std::make_unique<serial::ScriptedLine>(&t.clock);
        line = device.get();
        t->com.device = std::move(device);
        t->com.port_open = true;
        t->call.carrier = true;
        t->call.caller_level = 5;
        t->config.max_idle_seconds = 180;
    }
    Node& operator*() { return *t; }
    Node* operator->() { return t.node.get(); }

    // The text of one row of the local screen, trailing blanks removed.
    std::string screen_row(int row) const {
        std::string text;
        for (int column = 0; column < platform::ScreenBuffer::kColumns; ++column)
            text += static_cast<char>(t.node->screen.cell(row, column) & 0xFF);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
        return text;
    }
    void sysop_types(std::string_view keys) {
        for (char c : keys) t->console.local_keys.push_back(static_cast<std::uint8_t>(c));
    }
};

inline std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace zq::testing
