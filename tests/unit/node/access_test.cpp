/*
 * Checks caller_is_sysop on pairs of configured and caller names: trailing spaces on either side
 * do not count, while a leading space or an extra letter makes the names differ.
 */
#include <gtest/gtest.h>

#include "node/access.h"
#include "test_node.h"

namespace zq {
namespace {

TEST(Access, TheSysopIsWhoeverGaveTheConfiguredName) {
    struct Case {
        const char* configured;
        const char* caller;
        bool sysop;
    };
    for (const Case& c : {Case{"SAM SYSOP", "SAM SYSOP", true}, Case{"SAM SYSOP  ", "SAM SYSOP", true},
                          Case{"SAM SYSOP", "SAM SYSOP   ", true}, Case{"SAM SYSOP", "SAM SYSOPS", false},
                          Case{"SAM SYSOP", " SAM SYSOP", false},
                          // No sysop configured: a caller without a name is not the sysop.
                          Case{"", "", false}, Case{"   ", "  ", false}}) {
        // A fresh node for each row keeps the names of one pair out of the next.
        testing::TestNode t;
        t->config.sysop_name_upper = c.configured;
        t->call.caller_name = c.caller;
        EXPECT_EQ(caller_is_sysop(*t), c.sysop) << '"' << c.configured << "\" / \"" << c.caller << '"';
    }
}

}  // namespace
}  // namespace zq
