/*
 * Follows a line setting from text to device: parse_line_setting() splits the text into a kind and
 * its fields, default_line_setting() builds the text for a port number, and make_line_device()
 * opens what the text describes or returns an error. The factory tests open real listeners on
 * loopback and need no caller.
 */
#include "serial/line_setting.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "serial/socket_line.h"
#include "text_matchers.h"

namespace zq::serial {
namespace {

TEST(LineSetting, Parsing) {
    using Kind = LineSetting::Kind;
    struct Case {
        const char* text;
        bool valid;
        Kind kind;
        const char* host_or_device;
        int port_or_fd;
    };
    // A port alone means loopback. White space around the setting is dropped, but the kind must be
    // in lower case, so "NONE" fails. The last two columns hold whichever fields the kind uses;
    // for failing rows they are placeholders.
    const std::vector<Case> cases{
        {"none", true, Kind::None, "", 0},
        {"telnet:2323", true, Kind::Telnet, "127.0.0.1", 2323},
        {"telnet:0.0.0.0:23", true, Kind::Telnet, "0.0.0.0", 23},
        {"raw:[::1]:4000", true, Kind::Raw, "::1", 4000},
        {" raw:4000\n", true, Kind::Raw, "127.0.0.1", 4000},
        {"fd:3", true, Kind::Fd, "", 3},
        {"tty:/dev/ttyS1", true, Kind::Tty, "/dev/ttyS1", 0},
        {"telnet:", false, Kind::None, "", 0},
        {"telnet:65536", false, Kind::None, "", 0},
        {"telnet:host:", false, Kind::None, "", 0},
        {"telnet::23", false, Kind::None, "", 0},
        {"raw:[::1]4000", false, Kind::None, "", 0},
        {"fd:", false, Kind::None, "", 0},
        {"fd:-1", false, Kind::None, "", 0},
        {"fd:99999999999", false, Kind::None, "", 0},
        {"tty:", false, Kind::None, "", 0},
        {"serial:/dev/ttyS0", false, Kind::None, "", 0},
        {"", false, Kind::None, "", 0},
        {"NONE", false, Kind::None, "", 0},
    };
    for (const Case& c : cases) {
        auto setting = parse_line_setting(c.text);
        ASSERT_EQ(setting.ok(), c.valid) << c.text;
        if (!setting) continue;
        EXPECT_EQ(setting->kind, c.kind) << c.text;
        // Only the fields that belong to the kind are compared.
        if (c.kind == Kind::Telnet || c.kind == Kind::Raw) {
            EXPECT_EQ(setting->host, c.host_or_device) << c.text;
            EXPECT_EQ(setting->port, c.port_or_fd) << c.text;
        }
        if (c.kind == Kind::Fd) {
            EXPECT_EQ(setting->fd, c.port_or_fd);
        }
        if (c.kind == Kind::Tty) {
            EXPECT_EQ(setting->device, c.host_or_device);
        }
    }
}

TEST(LineSetting, DefaultListensOnLoopbackAtTwoThreeTwoOnePlusThePort) {
    // The port is 2321 plus the argument: 2321 + 2 = 2323.
    EXPECT_EQ(default_line_setting(2), "telnet:127.0.0.1:2323");
}

TEST(LineSetting, FactoryOpensOrExplains) {
    platform::SystemClock clock;
    auto none = make_line_device("none", clock);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ((*none)->poll_fd(), -1);
    // Port 0 lets the kernel choose a free port, so the test cannot collide with a running
    // service.
    auto listening = make_line_device("raw:127.0.0.1:0", clock);
    ASSERT_TRUE(listening.ok()) << listening.error();
    EXPECT_GE((*listening)->poll_fd(), 0);
    auto bad = make_line_device("modem:1", clock);
    ASSERT_FALSE(bad.ok());
    EXPECT_THAT(bad.error(), ::testing::HasSubstr("modem:1"));
    EXPECT_FALSE(make_line_device("telnet:203.0.113.255.1:23", clock).ok());
    // A port another listener holds.
    auto first = make_line_device("telnet:127.0.0.1:0", clock);
    ASSERT_TRUE(first.ok());
    // The chosen port is known only to SocketLine, hence the cast from the general device.
    auto* socket_line = dynamic_cast<SocketLine*>(first->get());
    ASSERT_NE(socket_line, nullptr);
    auto second = make_line_device("raw:" + std::to_string(socket_line->local_port()), clock);
    ASSERT_FALSE(second.ok());
    EXPECT_THAT(second.error(), ::testing::HasSubstr("cannot listen"));
}

}  // namespace
}  // namespace zq::serial
