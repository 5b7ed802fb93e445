/*
 * Checks the rule that decides whether a message belongs to a caller, from a table of headers and
 * callers. Each row fills a fresh header with numbers and names and compares the verdict of
 * not_mine with the expected one.
 */
#include "messages/ownership.h"

#include <gtest/gtest.h>

namespace zq::messages {
namespace {

TEST(NotMine, TheWriterTheAddresseeAndTheSysopOwnAMessage) {
    struct Case {
        const char* what;
        std::uint16_t from_caller;
        const char* from_name;
        std::uint16_t to_caller;
        const char* to_name;
        CallerIdentity caller;
        bool not_mine;
    };
    // Record 12 at level 5, an ordinary caller, so ownership has to come from the name or the
    // number.
    const CallerIdentity john{12, "JOHN SMITH", 5};
    // Number 12 counts while the name beside it is empty; with OLD OWNER there it does not. The
    // last row has level 10 but record 0, so the missing record outweighs the sysop's level.
    const Case cases[] = {
        {"from the caller by name", 0, "JOHN SMITH", 0, "ALL", john, false},
        {"to the caller by name", 3, "MARY JONES", 0, "JOHN SMITH", john, false},
        {"from the caller by number, name empty", 12, "", 3, "MARY JONES", john, false},
        {"to the caller by number, name empty", 3, "MARY JONES", 12, "", john, false},
        // After a user-file conversion record 12 may be someone else: the number alone is not enough.
        {"caller's number with another's name", 12, "OLD OWNER", 3, "MARY JONES", john, true},
        {"to the caller's number with another's name", 3, "MARY JONES", 12, "OLD OWNER", john, true},
        {"names compare with their case", 0, "John Smith", 0, "ALL", john, true},
        {"somebody else's", 3, "MARY JONES", 4, "BOB BROWN", john, true},
        {"the sysop owns every message", 3, "MARY JONES", 4, "BOB BROWN", {1, "SYSOP", 10}, false},
        {"a caller without a record owns none", 0, "", 0, "", {0, "GUEST", 10}, true},
    };
    for (const Case& c : cases) {
        formats::MessageHeader h;
        h.from_caller = c.from_caller;
        h.from_name.assign(c.from_name);
        h.to_caller = c.to_caller;
        h.to_name.assign(c.to_name);
        EXPECT_EQ(not_mine(h, c.caller), c.not_mine) << c.what;
    }
}

}  // namespace
}  // namespace zq::messages
