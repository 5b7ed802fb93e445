#include <gtest/gtest.h>

#include <fstream>

#include "chat/chat_request.h"
#include "chat/internode_chat.h"
#include "node/chat_file.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::chat {
namespace {

using ::testing::HasSubstr;

// The caller area of the local screen, row by row.
std::string shown(const Node& node) {
    std::string text;
    for (int row = 0; row < 19; ++row) text += testing::screen_row(node.screen, row) + "\n";
    return text;
}

// A local caller on port 1 (slot 0) of a private communications area.
struct ChatNode {
    testing::TestNode t;
    ChatNode() {
        t->call.local_session = true;
        t->call.caller_level = 2;
        t->config.modem_port = 1;
        t->comm_area = CommunicationsArea::open_private();
    }
    void type(std::string_view keys) {
        for (char key : keys) t->console.local_keys.push_back(static_cast<std::uint8_t>(key));
    }
    void caller_on(int port, const std::string& name) {
        std::ofstream(chat_file_path(*t, port), std::ios::binary) << name << std::string(kChatFileBytes - name.size(), '\0');
    }
    CommunicationsArea& area() { return *t->comm_area; }
};

TEST(Paging, OutcomeByThePartnersCodeFirst) {
    struct Case {
        Activity code;
        std::int64_t elapsed;
        bool key;
        PageOutcome outcome;
    };
    const Case cases[] = {
        {Activity::Refused, 3, false, PageOutcome::Refused},
        {Activity::LockedOut, 3, false, PageOutcome::LockedOut},
        {Activity::Busy, 3, true, PageOutcome::Busy},
        {chatting_with(0), 3, false, PageOutcome::Accepted},
        {chatting_with(4), 3, false, PageOutcome::Accepted},   // a chat already running: joined
        // Accepted between L - 30 and L - 15 seconds: still a chat, not a time-out.
        {chatting_with(0), 160, false, PageOutcome::Accepted},
        {Activity::Free, 20, true, PageOutcome::Aborted},
        {Activity::Free, 150, true, PageOutcome::TimedOut},
        {Activity::Free, 165, false, PageOutcome::TimedOut},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_outcome(c.code, c.elapsed, c.key, 180), c.outcome)
            << static_cast<int>(c.code) << " after " << c.elapsed << " s";
}

TEST(Paging, UnansweredPageTimesOutWithoutWaitingLonger) {
    ChatNode n;
    n.t->config.max_idle_seconds = 60;
    const std::int64_t start = n.t.clock.monotonic_ms();
    EXPECT_FALSE(page_node(*n.t, 2));
    const std::int64_t waited = n.t.clock.monotonic_ms() - start;
    EXPECT_GE(waited, 45'000);
    EXPECT_LT(waited, 47'000 + 60'000);   // and the "Hit a Key..." wait, which times out itself
    EXPECT_THAT(shown(*n.t), HasSubstr("Time out-Please try again later"));
}

TEST(ChatRequest, RefusalWithdrawsThePageAndMayLockOut) {
    struct Case {
        std::string keys;
        Activity own_after;
    };
    for (const Case& c : {Case{"n\rn\r\r", Activity::Refused}, Case{"n\ry\r\r", Activity::LockedOut}}) {
        ChatNode n;
        n.caller_on(3, "BOB SMITH");
        n.area().set_activity(2, chatting_with(0));
        n.type(c.keys);
        EXPECT_TRUE(poll_chat_request(*n.t));
        EXPECT_EQ(n.area().activity(0), c.own_after) << c.keys;
        EXPECT_EQ(n.area().activity(2), Activity::Free);
        EXPECT_THAT(shown(*n.t), HasSubstr("BOB SMITH is currently on another node"));
        // Not paged any more (and not free): the next line input asks nothing.
        EXPECT_FALSE(poll_chat_request(*n.t));
    }
}

TEST(ChatRequest, AcceptedChatEndsOnQuitAndTellsThePartner) {
    ChatNode n;
    n.caller_on(3, "BOB SMITH");
    n.area().set_activity(2, chatting_with(0));
    n.area().set_ring_char(3, 0, 'h');
    n.area().set_ring_char(3, 1, 'i');
    // "//quit" alone is not enough: the key after it ends the chat.
    n.type("y\rhey //quit\r");
    EXPECT_TRUE(poll_chat_request(*n.t));
    EXPECT_EQ(n.area().activity(0), Activity::Free);
    EXPECT_EQ(n.area().activity(2), kPartnerLeft);
    std::string text = shown(*n.t);
    EXPECT_THAT(text, HasSubstr("Caller on Node 3 has joined chat"));
    EXPECT_THAT(text, HasSubstr("'//QUIT' QUITS: hi"));
    EXPECT_THAT(text, HasSubstr("hey //quit"));
    // What this caller typed went into its ring for the others; the ring is cleared on leaving.
    EXPECT_EQ(n.area().ring_char(1, 0), 0);
}

}  // namespace
}  // namespace zq::chat
