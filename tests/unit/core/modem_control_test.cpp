/*
 * Covers the modem commands, the reset before waiting for calls and the two ways of hanging up,
 * all against a fake modem that records commands and DTR drops. A reset sends the on-hook string
 * and then the init string, and starts over when a ring comes in between. A hang-up drops DTR
 * first and uses the on-hook string only against a carrier that stays. The fake can be made
 * silent, echoing or stubborn to force each path.
 */
#include "core/modem_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_modem.h"
#include "node/exit.h"

namespace zq::core {
namespace {

using testing::ModemNode;

// The strings a node sends when a test configures none of its own; the tests compare them exactly
// with the commands received.
constexpr const char* kOnHook = "ATS0=0HM";
constexpr const char* kInit = "AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0";

// A line with a G in it counts as a ring unless it repeats the command sent or the beginning of
// it, in either case. The command's leading blanks and final return are not part of the echo and
// must not spoil the match.
TEST(IncomingCallText, RingCountsButTheEchoOfTheCommandDoesNot) {
    struct Case {
        const char* line;
        const char* command;
        bool call;
    } cases[] = {
        {"RING", "   ATZ\r", true},
        {"  RING", "   AT&G1S0=1\r", true},
        {"OK", "   ATZ\r", false},
        {"NO CARRIER", "   ATZ\r", false},
        {"AT&G1S0=1", "   AT&G1S0=1\r", false},   // the whole echo
        {"AT&G1", "   AT&G1S0=1\r", false},       // the part of it that came
        {"at&g1", "   AT&G1\r", false},           // echoed in the case it was typed
        {"AT&G2", "   AT&G1\r", true},            // not what was sent
    };
    for (const auto& c : cases) EXPECT_EQ(is_incoming_call_text(c.line, c.command), c.call) << c.line;
}

TEST(ResetModem, PutsThePhoneOnHookThenInitialisesIt) {
    ModemNode m;
    m.modem->echo = true;
    // A "G" in the echo of the init string is the modem repeating it, not a ring.
    m->config.modem_init_working = "AT&G1S0=1";
    reset_modem(*m);
    EXPECT_EQ(m.modem->commands, (std::vector<std::string>{kOnHook, "AT&G1S0=1"}));
    EXPECT_EQ(m.screen_row(0).substr(0, 22), "Putting Phone On Hook:");
    EXPECT_EQ(m.screen_row(2), std::string("Initializing modem:      AT&G1S0=1"));
    EXPECT_EQ(m.screen_row(5), "");
    EXPECT_TRUE(m.modem->dtr);
    EXPECT_FALSE(m->com.incoming_call);
    EXPECT_EQ(m->com.current_rate, m->config.max_baud_rate);
}

// The answers are used in the order given, so the first on-hook command passes normally. Round one
// stops at the init string, round two at the on-hook command, and round three sends both: five
// commands in all.
TEST(ResetModem, ARingDuringTheCommandsStartsTheResetOverWithADelay) {
    ModemNode m;
    m.modem->answer_next("AT&F", "\r\nRING\r\n");   // the init string meets a call
    m.modem->answer_next(kOnHook, "\r\nRING\r\n");  // and the next round's on-hook command another ring
    std::int64_t start = m.now();
    reset_modem(*m);
    EXPECT_EQ(m.modem->commands, (std::vector<std::string>{kOnHook, kInit, kOnHook, kOnHook, kInit}));
    EXPECT_EQ(m.screen_row(5), "Incoming Call. Reset Delay");
    EXPECT_GE(m.now() - start, 5000);
    EXPECT_FALSE(m->com.incoming_call);
}

// Two silent attempts and one answered make three sends. The command is given in lower case but
// goes out in capitals.
TEST(SendModemCommand, RetriesASilentModemUntilItAnswers) {
    ModemNode m;
    m.modem->unanswered = 2;
    EXPECT_TRUE(send_modem_command(*m, "atz"));
    EXPECT_EQ(m.modem->commands, (std::vector<std::string>(3, "ATZ")));
    EXPECT_EQ(m.screen_row(16), "No Response - Retry");
    EXPECT_EQ(m.screen_row(21), "   ATZ");
}

TEST(SendModemCommand, NothingIsSentInDebugModeOrWithoutALine) {
    ModemNode m;
    m->run.debug_mode = 1;
    // True although nothing was sent: a caller of this function must not take the result as proof
    // that a modem answered.
    EXPECT_TRUE(send_modem_command(*m, "ATZ"));
    EXPECT_TRUE(m.modem->commands.empty());

    testing::TestNode bare;   // no line at all: nothing to wait for
    EXPECT_TRUE(send_modem_command(*bare, "ATZ"));
}

// The word works in either case, and each string is switched off separately.
TEST(ResetModem, NoneSwitchesTheModemStringsOff) {
    ModemNode m;
    m->config.modem_on_hook_string = "NONE";
    m->config.modem_init_working = "none";
    reset_modem(*m);
    EXPECT_TRUE(m.modem->commands.empty());
    EXPECT_GE(m.modem->dtr_drops, 1);   // the line is still reset by DTR
}

struct HangUpCase {
    bool stubborn;
    const char* on_hook;
    int dtr_drops;
    std::size_t on_hook_sent;
};

// The first DTR drop is tried alone. If the carrier stays, five rounds follow, each with another
// drop and the on-hook string if there is one: 1 + 5 = 6 drops and 5 strings.
TEST(HangUp, AttacksACarrierThatWillNotDropFiveTimes) {
    const HangUpCase cases[] = {
        {false, "ATS0=0HM", 1, 0},   // DTR alone ends the call
        {true, "ATS0=0HM", 6, 5},
        {true, "NONE", 6, 0},        // no string, but DTR still dropped
    };
    for (const auto& c : cases) {
        ModemNode m;
        m.modem->connect("CONNECT 2400");
        m.modem->stubborn = c.stubborn;
        m->config.modem_on_hook_string = c.on_hook;
        m->call.carrier = true;
        m->call.resumed_call = true;
        hang_up(*m);
        EXPECT_EQ(m.modem->dtr_drops, c.dtr_drops) << c.on_hook;
        // While the carrier holds, the modem passes the string on as data, so it is counted in the
        // caller's text and not among the commands.
        EXPECT_EQ(testing::count_of(m.modem->to_caller, std::string(c.on_hook) + "\r"), c.on_hook_sent);
        EXPECT_EQ(testing::count_of(m->console.transcript, "Dropping Caller"), c.stubborn ? 5u : 0u);
        EXPECT_TRUE(m.modem->dtr);
        EXPECT_FALSE(m->call.resumed_call);
        // After the fifth round hang_up returns even if the carrier is still there, and the flag
        // keeps saying so.
        EXPECT_EQ(m->call.carrier, c.stubborn);
    }
}

TEST(HangUp, DeletesTheDropFilesAndEndsALocalSessionQuietly) {
    ModemNode m;
    m->call.local_session = true;
    std::string door = m.t.folder.dir() + "DOOR01.SYS";
    { std::ofstream(door) << "COM0:\r\n"; }
    hang_up(*m);
    EXPECT_FALSE(std::filesystem::exists(door));
    EXPECT_FALSE(m->call.local_session);
    EXPECT_EQ(m.modem->dtr_drops, 1);
    EXPECT_TRUE(m.modem->to_caller.empty());
}

// The request is only acted on once hang_up runs, and then it throws instead of returning to its
// caller.
TEST(HangUp, AnExitRequestedForAfterTheCallEndsTheProgram) {
    ModemNode m;
    m->console.delayed_exit = true;
    try {
        hang_up(*m);
        FAIL() << "hang_up returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, ExitCode::Normal);
    }
}

TEST(TerminalHangUp, SixRoundsAgainstAStubbornCarrier) {
    ModemNode m;
    m.modem->connect("CONNECT 9600");
    m.modem->stubborn = true;
    m->com.current_rate = 9600;
    terminal_hang_up(*m, 'E', 7, 1);
    // One drop alone and then six rounds give seven, one round more than hang_up makes. The port
    // must still be at the terminal's rate afterwards.
    EXPECT_EQ(m.modem->dtr_drops, 7);
    EXPECT_EQ(testing::count_of(m.modem->to_caller, "ATS0=0HM\r"), 6u);
    EXPECT_EQ(m.modem->rate, 9600u);
}

}  // namespace
}  // namespace zq::core
