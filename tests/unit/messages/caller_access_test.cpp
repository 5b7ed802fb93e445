/*
 * Checks what choosing a message section takes from a node: a dialogue that writes to the screen
 * and reads keys, and the access rights drawn from the call and the user record. The first test
 * runs a whole selection with both, the second looks at the rights alone.
 */
#include <gtest/gtest.h>

#include "io/node_dialogue.h"
#include "messages/caller_access.h"
#include "messages/section_selection.h"
#include "messages/message_base.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::messages {
namespace {

// Takes rows 0 to 18 only. The newline after each row keeps a search from matching across two
// rows.
std::string screen_text(const platform::ScreenBuffer& screen) {
    std::string text;
    for (int row = 0; row < 19; ++row) {
        for (int column = 0; column < platform::ScreenBuffer::kColumns; ++column)
            text += static_cast<char>(screen.cell(row, column) & 0xFF);
        text += '\n';
    }
    return text;
}

TEST(CallerAccess, TheSelectionDialogueTalksToTheCallerOnLine) {
    testing::TestNode t;
    t->call.local_session = true;
    t->call.caller_level = 2;
    // The keys are queued before the dialogue starts: "?" asks for the list, then "1" picks the
    // section, each ended by Enter.
    for (char key : std::string("?\r1\r")) t->console.local_keys.push_back(static_cast<std::uint8_t>(key));

    io::NodeDialogue dialogue(*t);
    CallerAccess access = caller_access(*t);
    MessageBase base(t->config.message_buffer_size);
    SectionChooser chooser{t->config, t->paths, access, base, dialogue};
    ASSERT_TRUE(select_section(chooser, SelectionForm::Interactive));
    EXPECT_EQ(base.section_number(), 1);

    std::string shown = screen_text(t->screen);
    EXPECT_THAT(shown, ::testing::HasSubstr("Section Number ('?' to List, [Enter] to Abort)? ?"));
    EXPECT_THAT(shown, ::testing::HasSubstr("01: General Mail"));
    EXPECT_THAT(shown, ::testing::HasSubstr("Section 1: General Mail"));
}

TEST(CallerAccess, AccessComesFromTheCallAndTheCallersRecord) {
    testing::TestNode t;
    t->call.caller_level = 7;
    t->user.record.set_member(3, true);
    t->user.record.set_member(20, true);
    CallerAccess access = caller_access(*t);
    EXPECT_EQ(access.level, 7);
    EXPECT_EQ(access.conferences.count(), 2u);
    // Conferences count from 1 in the user record and from 0 here, so 3 becomes index 2 and 20
    // becomes 19.
    EXPECT_TRUE(access.conferences[2]);
    EXPECT_TRUE(access.conferences[19]);
}

}  // namespace
}  // namespace zq::messages
