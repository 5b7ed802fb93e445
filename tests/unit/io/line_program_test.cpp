#include "io/line_program.h"

#include <gtest/gtest.h>

#include <memory>

#include "node/node.h"
#include "platform/clock.h"
#include "serial/scripted_line.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::io {
namespace {

// A node on a real clock (the relay blocks in poll) with a scripted caller's line.
class LineProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto settings = platform::HostSettings::read(folder.path(), [](const std::string&) { return std::nullopt; });
        node = std::make_unique<Node>(std::move(settings), clock);
        auto scripted = std::make_unique<serial::ScriptedLine>(&clock);
        line = scripted.get();
        node->com.device = std::move(scripted);
        node->com.port_open = true;
        node->call.carrier = true;
    }
    LineProgramResult run(std::vector<std::string> arguments, std::int64_t grace_ms = 5000) {
        LineProgram program;
        program.arguments = std::move(arguments);
        program.working_directory = folder.path();
        program.hang_up_grace_ms = grace_ms;
        return run_on_line(*node, program);
    }

    zq::testing::TempFolder folder;
    platform::SystemClock clock;
    std::unique_ptr<Node> node;
    serial::ScriptedLine* line = nullptr;
};

TEST_F(LineProgramTest, RelaysBothWaysOnARawPty) {
    line->type("abc\n");
    // No line discipline between: the program reads what the caller typed and its LF stays LF.
    auto result = run({"/bin/sh", "-c", "read x; stty size; echo \"got:$x\"; exit 3"});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_FALSE(result.carrier_lost);
    EXPECT_THAT(line->output(), ::testing::HasSubstr("24 80\ngot:abc\n")) << line->output();
}

TEST_F(LineProgramTest, ValuesAreSingleArgumentsNeverShellText) {
    auto result = run({"printf", "%s|", "$(touch PWNED) `touch PWNED` & ; x"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_THAT(line->output(), ::testing::HasSubstr("$(touch PWNED) `touch PWNED` & ; x|"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "PWNED"));
    EXPECT_EQ(split_command_words("  sz\t-q   %F "), (std::vector<std::string>{"sz", "-q", "%F"}));
}

TEST_F(LineProgramTest, CarrierLossHangsUpThenKills) {
    // The caller hangs up once the program said it is ready.
    line->drop_carrier_after_output(6);
    auto hung_up = run({"/bin/sh", "-c", "echo ready; exec sleep 30"});
    EXPECT_TRUE(hung_up.carrier_lost);
    EXPECT_EQ(hung_up.exit_status, 128 + SIGHUP);
    // A program that ignores the hang-up is killed once the grace time is over.
    line->set_carrier(true);
    line->drop_carrier_after_output(6);
    auto killed = run({"/bin/sh", "-c", "trap '' HUP; echo ready; sleep 30"}, 200);
    EXPECT_EQ(killed.exit_status, 128 + SIGKILL);
}

TEST_F(LineProgramTest, ProcessesLeftHoldingThePtyAreNotWaitedFor) {
    // A background process that ignores the hang-up, and one in a session of its own, keep the
    // pty's slave open after the program itself has ended (once they are settled: a hang-up at
    // the session's end would otherwise reach them first).
    auto ended = run({"/bin/sh", "-c", "(trap '' HUP; exec sleep 20) & setsid sleep 20 & sleep 0.3; echo bye"});
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_NE(line->output().find("bye"), std::string::npos);
    // The same after a hang-up: the program dies of it, what it left behind does not.
    line->drop_carrier_after_output(6);
    auto hung_up = run({"/bin/sh", "-c", "setsid sleep 20 & sleep 0.3; echo ready; exec sleep 30"});
    EXPECT_TRUE(hung_up.carrier_lost);
    EXPECT_EQ(hung_up.exit_status, 128 + SIGHUP);
}

TEST_F(LineProgramTest, AMissingProgramIsNotStarted) {
    auto result = run({"no-such-program-here"});
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.exit_status, -1);
}

}  // namespace
}  // namespace zq::io
