/*
 * Checks what one console poll does with a pending termination signal and with the sysop's keys in
 * different states of the node. The signal case runs in a child process, which reports through its
 * exit status while the parent inspects the user file. The other cases queue keys and see whether
 * the poll acts on them or leaves them for console_take_key.
 */
#include "node/console_poll.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "console_board.h"
#include "node/exit.h"
#include "platform/signals.h"

namespace zq::console {
namespace {

// The signal's mark lasts for the process, so the shutdown runs in a child of its own.
void shut_down_by_signal(Node& node) {
    platform::install_signal_handlers();
    std::raise(SIGTERM);
    try {
        console_poll(node);
    } catch (const core::ProgramExit& exit) {
        // Status 1 means the program ended without the shutdown text, and 2 below that the poll
        // returned at all; neither can pass for the expected 99.
        std::_Exit(node.console.transcript.find("ALT-X Shutdown Request") != std::string::npos ? exit_status(exit.code) : 1);
    }
    std::_Exit(2);
}

TEST(ConsolePollDeathTest, SigtermSavesTheCallerAndEndsLikeAltX) {
    testing::ConsoleBoard b;
    b.caller("JOHN DOE");
    b->call.call_start = b.t.clock.local_seconds() - 60;
    EXPECT_EXIT(shut_down_by_signal(*b), ::testing::ExitedWithCode(99), "");
    ASSERT_EQ(b.users().size(), 1u);
    EXPECT_EQ(b.users()[0].name.text(), "JOHN DOE");
}

TEST(ConsolePoll, BetweenCallsEveryKeyIsLeftForTheWaitingLoop) {
    testing::ConsoleBoard b;
    b.waiting();
    // Even with the keyboard switched off, plain keys are kept between calls.
    b->console.keyboard_on = false;
    b.sysop_types(" ");
    b.sysop_presses(20);                 // ALT-T: the waiting loop starts terminal mode itself
    EXPECT_TRUE(console_poll(*b));
    EXPECT_EQ(console_take_key(*b), ' ');
    EXPECT_EQ(console_take_key(*b), 20 << 8);
    EXPECT_EQ(console_take_key(*b), std::nullopt);
}

TEST(ConsolePoll, DuringATransferHotKeysWait) {
    testing::ConsoleBoard b;
    b.caller("JOHN DOE");
    b->console.transfer_running = true;
    b->call.time_allowance = 1000;
    b.sysop_presses(72);
    // The Up key stays queued during the transfer. Taking a key afterwards carries it out, 1000 +
    // 300 = 1300, and returns nothing because the key is used up.
    console_poll(*b);
    EXPECT_EQ(b->call.time_allowance, 1000);
    b->console.transfer_running = false;
    EXPECT_EQ(console_take_key(*b), std::nullopt);
    EXPECT_EQ(b->call.time_allowance, 1300);
}

}  // namespace
}  // namespace zq::console
