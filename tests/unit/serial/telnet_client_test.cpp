// The telnet line against the system's real telnet client, run on a pseudo-terminal as a
// caller would run it.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>

#include "line_test_support.h"
#include "platform/clock.h"
#include "serial/socket_line.h"
#include "text_matchers.h"

namespace zq::serial {
namespace {

using namespace testing;

// Tries the inetutils binary first and returns the first path that is executable. A null result
// means no client was found, and the test then skips instead of failing.
const char* telnet_program() {
    for (const char* path : {"/usr/bin/inetutils-telnet", "/usr/bin/telnet"})
        if (::access(path, X_OK) == 0) return path;
    return nullptr;
}

TEST(TelnetClient, CallsTalksAndHangsUp) {
    const char* program = telnet_program();
    if (!program) GTEST_SKIP() << "no telnet client installed";
    platform::SystemClock clock;
    auto made = SocketLine::listen(LineProtocol::Telnet, "127.0.0.1", 0, clock);
    ASSERT_TRUE(made.ok()) << made.error();
    SocketLine& line = **made;
    Pump pump(line);
    // Sent before the client dials: S0=1 makes the modem answer on the first ring, and E0 stops it
    // echoing commands into board_input.
    line.write(bytes("ATE0S0=1\r"));

    // Listening on port 0 let the system pick a free port, so the real number has to be read back
    // for the client's command line.
    std::string port = std::to_string(line.local_port());
    int terminal = -1;
    // The child gets the pseudo-terminal as its standard streams, while the parent holds the other
    // end in terminal and can type and read the screen there.
    pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program, program, "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pump.watch(terminal);
    auto screen_has = [&](const std::string& text) { return pump.peer_input.find(text) != std::string::npos; };

    ASSERT_TRUE(pump.until([&] { return line.carrier(); }));
    EXPECT_THAT(pump.board_input, ::testing::HasSubstr("CONNECT"));
    // Text from the call setup would spoil the exact comparison with "hi\r" below.
    pump.board_input.clear();

    line.write(bytes("Welcome, caller\r\n"));
    ASSERT_TRUE(pump.until([&] { return screen_has("Welcome, caller"); })) << pump.peer_input;

    // Typed keys reach the board one line end as one CR, whatever form the client sends it in.
    ASSERT_EQ(::write(terminal, "hi\r", 3), 3);
    ASSERT_TRUE(pump.until([&] { return pump.board_input.find('\r') != std::string::npos; })) << pump.board_input;
    EXPECT_EQ(pump.board_input, "hi\r");

    ::kill(child, SIGTERM);
    ASSERT_TRUE(pump.until([&] { return !line.carrier(); }));
    EXPECT_THAT(pump.board_input, ::testing::HasSubstr("NO CARRIER"));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
}

}  // namespace
}  // namespace zq::serial
