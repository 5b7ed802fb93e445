#include <gtest/gtest.h>

#include "caller_line.h"
#include "io/caller_output.h"
#include "io/time_limit.h"

namespace zq::io {
namespace {

using testing::CallerLine;

// Starts a call now with `minutes` for today, `earlier` seconds used in earlier calls.
void start_call(CallerLine& c, int minutes, std::int64_t earlier) {
    std::int64_t now = c.t.clock.local_seconds();
    c->call.call_start = now;
    c->call.time_allowance = static_cast<std::int32_t>(now + minutes * 60);
    c->limits.seconds_used_earlier = earlier;
    c->limits.time_check_on = true;
}

TEST(TimeLimit, SecondsLeft) {
    struct Case {
        int minutes;
        std::int64_t earlier;
        std::int64_t elapsed;
        std::int64_t left;
        bool ended;
    };
    const Case cases[] = {
        {60, 0, 0, 3600, false},
        {60, 0, 600, 3000, false},
        {60, 1200, 600, 1800, false},
        {60, 1200, 2400, 0, false},   // used up exactly: not exceeded yet
        {60, 1200, 2401, 0, true},
        {10, 0, 3600, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.elapsed);
        CallerLine c;
        start_call(c, k.minutes, k.earlier);
        c.t.clock.advance_ms(k.elapsed * 1000);
        EXPECT_EQ(check_time_limit(*c), k.left);
        flush_output(*c);
        EXPECT_EQ(c.line->output().find("Your Time Limit has been Exceeded for Today") != std::string::npos, k.ended);
        EXPECT_EQ(c->call.connected(), !k.ended);
        EXPECT_EQ(c.line->dtr(), !k.ended);
    }
}

TEST(TimeLimit, NotEnforcedBeforeTheLogonEnds) {
    CallerLine c;
    start_call(c, 1, 0);
    c->limits.time_check_on = false;
    c.t.clock.advance_ms(600'000);
    EXPECT_EQ(check_time_limit(*c), 0);
    EXPECT_TRUE(c->call.connected());
}

TEST(TimeLimit, MidnightStartsANewDay) {
    CallerLine c;
    // 23:50, ten minutes of an hour left because 50 were used earlier today.
    std::int64_t evening = (c.t.clock.local_seconds() / 86400) * 86400 + 23 * 3600 + 50 * 60;
    c.t.clock.set_local_seconds(evening);
    start_call(c, 60, 3000);
    c.t.clock.advance_ms(20 * 60 * 1000);   // 00:10 the next day
    // The call counts from midnight and the earlier use is forgotten.
    EXPECT_EQ(check_time_limit(*c), 3600 - 600);
    EXPECT_EQ(c->limits.seconds_used_earlier, 0);
    EXPECT_TRUE(c->call.connected());
}

TEST(TimeLimit, NoCallerNoTime) {
    CallerLine c;
    start_call(c, 60, 0);
    c.line->set_carrier(false);
    EXPECT_EQ(check_time_limit(*c), 0);
}

}  // namespace
}  // namespace zq::io
