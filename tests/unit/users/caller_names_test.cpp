/*
 * Checks how a typed caller name is judged, brought into its stored form and looked up in the user
 * file. The first tests call the text functions directly; the last types names on a board's line
 * and reads back the record number, the name searched for and the output.
 */
#include <gtest/gtest.h>

#include "board.h"
#include "io/caller_output.h"
#include "text_matchers.h"
#include "users/caller_names.h"

namespace zq::users {
namespace {

TEST(CallerNames, PlausibleNames) {
    struct Case {
        const char* name;
        bool plausible;
    };
    for (const Case& c : {
             Case{"JOHN SMITH", true},
             Case{"MARY ANN JONES", true},
             Case{"J SMITH", false},           // a first word of one letter
             Case{"JJJ SMITH", false},         // or of one letter repeated
             Case{"JOHN Q PUBLIC", false},     // any word before a blank counts
             Case{"JOHN Q", true},             // the last word is not tested
             Case{"BRYN GWYN", false},         // no vowel
             Case{"JOHNSMITH", false},         // no blank
             Case{"SYSOP", true},              // the sysop's one-word name
             Case{"SYSOPX", false},
         })
        EXPECT_EQ(name_is_plausible(c.name, "Sysop"), c.plausible) << c.name;
    // The one-word exception above ignores case and depends on a configured sysop name; with an
    // empty one, SYSOP fails for having no blank.
    EXPECT_FALSE(name_is_plausible("SYSOP", ""));
}

TEST(CallerNames, NormalisedAsTheUserFileKeepsThem) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    for (const Case& c : {Case{"JOHN SMITH  ", "JOHN SMITH"}, Case{"-JOHN   SMITH", "JOHN SMITH"},
                          Case{"MARY  ANN   JONES", "MARY ANN JONES"}, Case{"SYSOP ", "SYSOP"}})
        EXPECT_EQ(normalise_name(c.typed), c.kept) << c.typed;
    // A hyphen inside a name is allowed, though normalising drops a leading one.
    EXPECT_TRUE(name_has_only_name_characters("MARY-ANN JONES"));
    EXPECT_FALSE(name_has_only_name_characters("JOHN SMITH2"));
    EXPECT_FALSE(name_has_only_name_characters("JOHN.SMITH"));
}

TEST(CallerNames, AskUserNameLooksTheNameUp) {
    testing::Board b;
    b.write_users({testing::user_named("ANN OTHER"), testing::user_named("JOHN SMITH")});
    b.line->type("john smith\r");
    // Records count from 1, so the second user gives 2 and 0 is free to mean not found or nothing
    // typed.
    EXPECT_EQ(ask_user_name(*b, "Name? "), 2);
    EXPECT_EQ(b->user.looked_up_name, "JOHN SMITH");
    // Output is buffered and must be flushed before the line shows it.
    io::flush_output(*b);
    EXPECT_THAT(b.line->output(), ::testing::HasSubstr("Searching User List"));

    b.line->type("no such one\r");
    EXPECT_EQ(ask_user_name(*b, "Name? "), 0);
    EXPECT_EQ(b->user.looked_up_name, "NO SUCH ONE");

    b.line->type("\r");
    EXPECT_EQ(ask_user_name(*b, "Name? "), 0);
}

}  // namespace
}  // namespace zq::users
