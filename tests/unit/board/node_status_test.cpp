/*
 * Follows a node's status from the event lines a node prints to the status file and the table made
 * from it. split_event_line takes the node number off a line, apply_event turns the remaining text
 * into a state, and the file functions carry a list of states out and back. Times are passed in as
 * plain numbers, so no clock is needed.
 */
#include <gtest/gtest.h>

#include "board/node_status.h"

namespace zq::board {
namespace {

// apply_event returns whether the status changed. The repeated "waiting for calls" at 150
// therefore gives false and leaves since at 100, the time the state began. An event such as a sent
// file reports no change, and going back to waiting clears the caller's name.
TEST(NodeStatus, EventLinesMoveTheNodeThroughACall) {
    NodeStatus status{2, 2, NodeState::Starting, 0, {}};
    EXPECT_TRUE(apply_event(status, "waiting for calls", 100));
    EXPECT_EQ(status.state, NodeState::Waiting);
    EXPECT_FALSE(apply_event(status, "waiting for calls", 150));
    EXPECT_EQ(status.since, 100);
    EXPECT_TRUE(apply_event(status, "caller connected", 200));
    EXPECT_TRUE(apply_event(status, "logged on as JOHN SMITH", 210));
    EXPECT_EQ(status.state, NodeState::OnLine);
    EXPECT_EQ(status.caller, "JOHN SMITH");
    EXPECT_FALSE(apply_event(status, "sent GAME.ZIP", 220));
    EXPECT_TRUE(apply_event(status, "waiting for calls", 300));
    EXPECT_EQ(status.caller, "");

    struct Split {
        const char* line;
        int node;   // -1: not an event line
        const char* text;
    };
    // The prefix needs a number and a colon after it. 99999 has the right form but is too large
    // for a node number, so it gives no event either.
    for (const Split& s : {Split{"node 2: logged on as A B", 2, "logged on as A B"}, Split{"node 12: x", 12, "x"},
                           Split{"node : x", -1, ""}, Split{"node 2 x", -1, ""}, Split{"RING", -1, ""},
                           Split{"node 99999: x", -1, ""}}) {
        auto split = split_event_line(s.line);
        ASSERT_EQ(split.has_value(), s.node >= 0) << s.line;
        if (split) {
            EXPECT_EQ(split->node_number, s.node);
            EXPECT_EQ(split->text, s.text);
        }
    }
}

TEST(NodeStatus, TheStatusFileReadsBackWhatWasWritten) {
    std::vector<NodeStatus> nodes{{1, 1, NodeState::Waiting, 1798280000, {}},
                                  {2, 4, NodeState::OnLine, 1798280100, "ANNA\tB\nC"},
                                  {3, 3, NodeState::Stopped, 1798280200, {}}};
    // The two added lines lack the fields of a status, so they are skipped without spoiling the
    // three good ones before them.
    auto back = parse_status_file(status_file_text(nodes) + "garbage line\n1\t2\n");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].node_number, 2);
    EXPECT_EQ(back[1].port, 4);
    EXPECT_EQ(back[1].state, NodeState::OnLine);
    EXPECT_EQ(back[1].since, 1798280100);
    EXPECT_EQ(back[1].caller, "ANNA B C");   // tabs and line ends would split the fields
    EXPECT_EQ(back[2].state, NodeState::Stopped);
    const std::string table = status_table(back);
    EXPECT_NE(table.find("on line"), std::string::npos) << table;
    EXPECT_NE(table.find("ANNA B C"), std::string::npos) << table;
}

}  // namespace
}  // namespace zq::board
