// A TCP caller arriving while the board hangs up and sets the modem up again waits, connected,
// and is rung once the board has left the line alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "line_test_support.h"
#include "platform/clock.h"
#include "serial/socket_line.h"

namespace zq::serial {
namespace {

using namespace testing;

class SocketLineSettleTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = SocketLine::listen(LineProtocol::Raw, "127.0.0.1", 0, clock);
        ASSERT_TRUE(made.ok()) << made.error();
        line = std::move(*made);
        pump = std::make_unique<Pump>(*line);
        line->set_rate(2400);
    }
    void TearDown() override {
        if (caller >= 0) ::close(caller);
    }

    void command(std::string_view text) {
        last_command = std::chrono::steady_clock::now();
        line->write(bytes(text));
        ASSERT_TRUE(pump->until([&] { return pump->board_input.find("OK\r\n") != std::string::npos; }));
        earlier += pump->board_input;
        pump->board_input.clear();
    }

    // The board resetting the modem: DTR dropped and raised, then its commands.
    void board_resets() {
        line->set_dtr(false);
        line->set_dtr(true);
        command("ATE0\r");
    }

    // Keeps the board busy with the modem for about ms; false if a RING came meanwhile or the
    // caller was closed.
    bool busy_without_ring(int ms) {
        earlier.clear();
        for (int spent = 0; spent < ms; spent += 500) {
            command("AT\r");
            pump->until([] { return false; }, 500);
        }
        earlier += pump->board_input;
        pump->board_input.clear();
        return earlier.find("RING") == std::string::npos && !pump->peer_closed;
    }

    platform::SystemClock clock;
    std::unique_ptr<SocketLine> line;
    std::unique_ptr<Pump> pump;
    std::string earlier;   // what the board heard before the last clear
    std::chrono::steady_clock::time_point last_command;
    int caller = -1;
};

TEST_F(SocketLineSettleTest, CallerDuringTheResetIsAnsweredOnceTheBoardIsDone) {
    command("ATE0S0=1\r");
    board_resets();
    caller = connect_loopback(line->local_port());
    pump->watch(caller);
    EXPECT_TRUE(busy_without_ring(1500)) << earlier;
    EXPECT_FALSE(line->carrier());

    ASSERT_TRUE(pump->until([&] { return line->carrier(); }, SocketLine::kSettleMs + 2000)) << pump->board_input;
    EXPECT_GE(std::chrono::steady_clock::now() - last_command,
              std::chrono::milliseconds(SocketLine::kSettleMs - 100));
    EXPECT_EQ(pump->board_input, "\r\nRING\r\n\r\nCONNECT 2400\r\n");
    EXPECT_FALSE(pump->peer_closed);
}

TEST_F(SocketLineSettleTest, RingingCallerWaitsThroughADtrDrop) {
    command("ATS0=0\r");
    caller = connect_loopback(line->local_port());
    pump->watch(caller);
    ASSERT_TRUE(pump->until([&] { return pump->board_input == "\r\nRING\r\n"; })) << pump->board_input;
    pump->board_input.clear();

    // Not answered just before the reset, nor closed by it: it rings again afterwards.
    board_resets();
    command("ATS0=1\r");
    ASSERT_TRUE(pump->until([&] { return line->carrier(); }, SocketLine::kSettleMs + 2000)) << pump->board_input;
    EXPECT_EQ(pump->board_input, "\r\nRING\r\n\r\nCONNECT 2400\r\n");
    EXPECT_FALSE(pump->peer_closed);
}

}  // namespace
}  // namespace zq::serial
