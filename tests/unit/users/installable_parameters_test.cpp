/*
 * Feeds keystrokes to the caller settings menu through the local console queue and checks which
 * terminal settings changed.
 */
#include <gtest/gtest.h>

#include "test_node.h"
#include "users/new_caller.h"

namespace zq::users {
namespace {

void type(Node& node, std::string_view keys) {
    for (char key : keys) node.console.local_keys.push_back(static_cast<std::uint8_t>(key));
}

TEST(InstallableParameters, EachChoiceTogglesItsSettingUntilEnter) {
    testing::TestNode t;
    t->call.local_session = true;
    t->call.caller_level = 1;
    t->term.line_feeds = 10;
    t->term.prompt_bell = 0;
    // Choice 1 turns line feeds from 10 to 0, choice 2 the bell from 0 to 7, and the empty entry
    // leaves the menu.
    type(*t, "1\r2\r\r");
    installable_parameters(*t);
    EXPECT_EQ(t->term.line_feeds, 0);
    EXPECT_EQ(t->term.prompt_bell, 7);
    // A level-1 caller is not offered the personal-information update; nothing typed is left over.
    EXPECT_TRUE(t->console.local_keys.empty());
}

TEST(InstallableParameters, ACallerWhoHasGoneChangesNothing) {
    testing::TestNode t;
    t->term.line_feeds = 10;
    // Without local_session this node has no caller, so the waiting choice must not take effect.
    type(*t, "1\r");
    installable_parameters(*t);
    EXPECT_EQ(t->term.line_feeds, 10);
}

}  // namespace
}  // namespace zq::users
