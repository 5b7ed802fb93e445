#include <gtest/gtest.h>

#include <string>

#include "node/event_log.h"

namespace zq::core {
namespace {

TEST(EventLog, ALineIsOneLineOfPrintableUtf8) {
    EXPECT_EQ(event_line(2, "logged on as JOHN SMITH"), "node 2: logged on as JOHN SMITH\n");
    // A caller's name is outside input: no escape sequence or line end reaches the log, and its
    // CP437 letters arrive as themselves.
    EXPECT_EQ(event_line(3, "logged on as \x1b[2J\r\nREN\x82"), "node 3: logged on as ?[2J??REN\xC3\xA9\n");
    EXPECT_EQ(event_line(1, std::string(500, 'x')).size(), std::string("node 1: \n").size() + 200);
}

}  // namespace
}  // namespace zq::core
