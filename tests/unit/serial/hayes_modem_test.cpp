/*
 * Drives HayesModem and the dial string parser without sockets or real time. The test plays the
 * board through from_terminal() and set_dtr(), and the remote side through incoming_call(),
 * from_caller(), caller_hung_up() and dial_result(), while FakeLink records what the modem sends
 * back. Time moves only when a test advances the virtual clock and then ticks the modem.
 * Expectations on terminal text cover what came since the last take_terminal(), so setup output
 * has to be taken first. Table tests build a new modem for each row, which keeps registers and
 * modes from leaking into the next.
 */
#include "serial/hayes_modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace zq::serial {
namespace {

// The span points into the given text and owns nothing; a temporary string passed here lives until
// the end of the full expression, which covers the call it is used in.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Records both directions as plain text and the call control requests as an ordered list. Unlike
// terminal, caller is not emptied by any helper, so it holds everything sent to the remote side
// since construction.
class FakeLink final : public ModemLink {
public:
    void to_terminal(std::span<const std::uint8_t> b) override { terminal.append(b.begin(), b.end()); }
    void to_caller(std::span<const std::uint8_t> b) override { caller.append(b.begin(), b.end()); }
    void answer_call() override { events.push_back("answer"); }
    void end_call() override { events.push_back("end"); }
    void dial(const DialTarget& t) override { events.push_back("dial " + t.host + " " + std::to_string(t.port)); }

    std::string take_terminal() { return std::exchange(terminal, {}); }
    std::string terminal, caller;
    std::vector<std::string> events;
};

class ModemTest : public ::testing::Test {
protected:
    // Echo off so results read alone.
    void SetUp() override {
        // Echo is on in a new modem, so this line is itself echoed; the echo and its OK are thrown
        // away.
        type("ATE0\r");
        link.take_terminal();
    }
    void type(std::string_view text) { modem.from_terminal(bytes(text)); }
    // The modem is ticked once after the whole jump, so a test that needs both sides of a deadline
    // advances in two steps, such as 999 and then 1.
    void advance(std::int64_t ms) {
        clock.advance_ms(ms);
        modem.tick();
    }
    // With S0 at 1 the first ring is answered inside incoming_call(), so no time has to pass. The
    // RING, the CONNECT and the "answer" event are discarded. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void connect_caller() {
        type("ATS0=1\r");
        ASSERT_TRUE(modem.incoming_call());
        ASSERT_TRUE(modem.connected());
        link.take_terminal();
        link.events.clear();
    }

    platform::VirtualClock clock;
    FakeLink link;
    // Declared last because it is built from link and clock: members are constructed in
    // declaration order and destroyed in reverse.
    HayesModem modem{link, clock};
};

TEST_F(ModemTest, CommandLines) {
    struct Case {
        std::string typed;
        const char* answer;
    };
    // Verbose results are framed by CR LF on both sides, numeric ones end in a bare CR, and
    // registers print as three digits. Commands on one line run from left to right and share one
    // final result: "ATS7=30S7?S3?" stores 30, prints 030, prints 013 and then a single OK. "A/"
    // repeats the last line at once without a carriage return, hence two OKs in that row.
    const std::vector<Case> cases{
        {"AT\r", "\r\nOK\r\n"},
        {"at\r", "\r\nOK\r\n"},
        {"AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0\r", "\r\nOK\r\n"},
        {"ATS0=0HM\r", "\r\nOK\r\n"},
        {"ATS0=3 S0?\r", "\r\n003\r\n\r\nOK\r\n"},
        {"ATS7=30S7?S3?\r", "\r\n030\r\n\r\n013\r\n\r\nOK\r\n"},
        {"ATS9=5\b2?\r", "\r\n002\r\n\r\nOK\r\n"},   // backspace edits; "S9" stays selected for "?"
        {"ATS256=1\r", "\r\nERROR\r\n"},
        {"ATS2=256\r", "\r\nERROR\r\n"},
        {"ATS2=99999999999999\r", "\r\nERROR\r\n"},
        {"ATE2\r", "\r\nERROR\r\n"},
        {"ATX5\r", "\r\nERROR\r\n"},
        {"AT&D4\r", "\r\nERROR\r\n"},
        {"AT&\r", "\r\nERROR\r\n"},
        {"ATK9Y&K3I4\r", "\r\nOK\r\n"},
        {"ATV0\r", "0\r"},
        {"ATV0S0?\r", "000\r0\r"},
        {"ATQ1\r", ""},
        {"ATA\r", "\r\nNO CARRIER\r\n"},
        {"ATO\r", "\r\nNO CARRIER\r\n"},
        {"ATD\r", "\r\nERROR\r\n"},
        {"ATDhost:99999\r", "\r\nERROR\r\n"},
        {"ATZ E1\r", "\r\nOK\r\n"},   // nothing after Z is read
        {"hello\r", ""},
        {"AATE1\r", "\r\nOK\r\n"},   // "AT" found after a stray A
        {"AT\rA/", "\r\nOK\r\n\r\nOK\r\n"},
        {"AT" + std::string(300, 'M') + "\r", "\r\nERROR\r\n"},
    };
    for (const Case& c : cases) {
        // The link is shared with the fixture's modem, which stays silent because only the new one
        // is fed.
        HayesModem fresh{link, clock};
        fresh.from_terminal(bytes("ATE0\r"));
        link.take_terminal();
        fresh.from_terminal(bytes(c.typed));
        EXPECT_EQ(link.take_terminal(), c.answer) << c.typed;
    }
}

TEST_F(ModemTest, EchoesWhatIsTyped) {
    type("ATE1\r");
    link.take_terminal();
    type("AT\r");
    // The typed carriage return is echoed before the result, whose own CR LF follows, hence two \r
    // in a row.
    EXPECT_EQ(link.take_terminal(), "AT\r\r\nOK\r\n");
}

TEST_F(ModemTest, RingsUntilAnsweredThenConnects) {
    modem.set_connect_rate(2400);
    EXPECT_TRUE(modem.incoming_call());
    EXPECT_EQ(link.take_terminal(), "\r\nRING\r\n");
    // incoming_call() sends the first RING itself, so the period is counted from there: nothing
    // one millisecond early, the second RING exactly on time.
    advance(HayesModem::kRingPeriodMs - 1);
    EXPECT_EQ(link.take_terminal(), "");
    advance(1);
    EXPECT_EQ(link.take_terminal(), "\r\nRING\r\n");
    // S1 counts the rings of this call, two so far.
    EXPECT_EQ(modem.register_value(1), 2);
    EXPECT_FALSE(modem.carrier());
    type("ATA\r");
    EXPECT_EQ(link.take_terminal(), "\r\nCONNECT 2400\r\n");
    EXPECT_EQ(link.events, std::vector<std::string>{"answer"});
    EXPECT_TRUE(modem.carrier());
}

TEST_F(ModemTest, AutoAnswersOnTheRingS0Names) {
    type("ATS0=2\r");
    link.take_terminal();
    modem.incoming_call();
    EXPECT_FALSE(modem.connected());
    // The first RING came with incoming_call(); this tick sends the second, which reaches S0=2,
    // and answers in the same step. No rate was set, so CONNECT names the default of 38400.
    advance(HayesModem::kRingPeriodMs);
    EXPECT_EQ(link.take_terminal(), "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 38400\r\n");
    EXPECT_TRUE(modem.connected());
}

TEST_F(ModemTest, ConnectResultFollowsXAndV) {
    struct Case {
        const char* setup;
        std::uint32_t rate;
        const char* ring_and_connect;
    };
    // X0 leaves the rate out, and 300 is reported as a plain CONNECT even with X4. In numeric form
    // "2\r10\r" is RING as 2 followed by CONNECT 2400 as 10. A rate without a code of its own,
    // here 7200, falls back to 1, as does 2400 under X0.
    const std::vector<Case> cases{
        {"ATX0\r", 2400, "\r\nRING\r\n\r\nCONNECT\r\n"},
        {"ATX1\r", 2400, "\r\nRING\r\n\r\nCONNECT 2400\r\n"},
        {"ATX4\r", 300, "\r\nRING\r\n\r\nCONNECT\r\n"},
        {"ATV0\r", 2400, "2\r10\r"},
        {"ATV0\r", 7200, "2\r1\r"},
        {"ATX0V0\r", 2400, "2\r1\r"},
    };
    for (const Case& c : cases) {
        FakeLink fresh_link;
        HayesModem fresh{fresh_link, clock};
        fresh.set_connect_rate(c.rate);
        fresh.from_terminal(bytes("ATE0S0=1\r"));
        fresh.from_terminal(bytes(c.setup));
        fresh_link.take_terminal();
        fresh.incoming_call();
        EXPECT_EQ(fresh_link.take_terminal(), c.ring_and_connect) << c.setup << c.rate;
    }
}

TEST_F(ModemTest, BusyWhenTheLineCannotTakeACall) {
    // In a call.
    connect_caller();
    EXPECT_FALSE(modem.incoming_call());
    modem.caller_hung_up();
    // Without this pause the ATH1 below would be taken for leftover text of the ended call and
    // ignored.
    advance(HayesModem::kQuietAfterCallMs);
    // Off hook.
    type("ATH1\r");
    EXPECT_FALSE(modem.incoming_call());
    type("ATH0\r");
    // While another caller rings.
    EXPECT_TRUE(modem.incoming_call());
    EXPECT_FALSE(modem.incoming_call());
    modem.caller_hung_up();
    // DTR low.
    modem.set_dtr(false);
    EXPECT_FALSE(modem.incoming_call());
    // With &D0 DTR is not looked at.
    modem.set_dtr(true);
    // Dropping and raising DTR also ends any quiet time left from a hang-up, so this command is
    // read at once.
    type("AT&D0\r");
    modem.set_dtr(false);
    EXPECT_TRUE(modem.incoming_call());
}

TEST_F(ModemTest, IgnoresTheBoardWhileDtrIsLowOrRightAfterTheCallerLeft) {
    // Text the board still sends after the caller left is not read as commands.
    connect_caller();
    modem.caller_hung_up();
    link.take_terminal();
    // A dial command is the telling case: if it were obeyed, a "dial" event would show up below.
    type("ATDT 10.0.0.1:23\r");
    advance(HayesModem::kQuietAfterCallMs - 1);
    type("ATH1\r");
    EXPECT_EQ(link.take_terminal(), "");
    // connect_caller() emptied the events, so this also shows that a caller leaving on their own
    // makes the modem request no end_call().
    EXPECT_TRUE(link.events.empty());
    // Dropping DTR (as a hang-up does) ends that; while it is low the board is not ready.
    modem.set_dtr(false);
    type("AT\r");
    EXPECT_EQ(link.take_terminal(), "");
    modem.set_dtr(true);
    type("AT\r");
    EXPECT_EQ(link.take_terminal(), "\r\nOK\r\n");
    // A pause does too.
    connect_caller();
    modem.caller_hung_up();
    link.take_terminal();
    advance(HayesModem::kQuietAfterCallMs);
    type("AT\r");
    EXPECT_EQ(link.take_terminal(), "\r\nOK\r\n");
}

TEST_F(ModemTest, CallerHangingUpDropsCarrier) {
    connect_caller();
    modem.caller_hung_up();
    EXPECT_EQ(link.take_terminal(), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(modem.carrier());
    EXPECT_EQ(modem.state(), ModemState::Idle);
    // The quiet time holds back what the board types but not a new call, which is taken without
    // any wait.
    EXPECT_TRUE(modem.incoming_call());   // S0 still set: answered at once
    EXPECT_TRUE(modem.connected());
}

TEST_F(ModemTest, DtrDropFollowsAmpersandD) {
    struct Case {
        const char* mode;
        ModemState after;
        const char* text;
        bool ended;
    };
    // &D0 ignores the drop, &D1 returns to command mode and keeps the call, and &D2 and &D3 hang
    // up. The last column says whether the link is asked to end the call.
    const std::vector<Case> cases{
        {"AT&D0\r", ModemState::Online, "", false},
        {"AT&D1\r", ModemState::OnlineCommand, "\r\nOK\r\n", false},
        {"AT&D2\r", ModemState::Idle, "\r\nNO CARRIER\r\n", true},
        {"AT&D3\r", ModemState::Idle, "\r\nNO CARRIER\r\n", true},
    };
    for (const Case& c : cases) {
        FakeLink fresh_link;
        HayesModem fresh{fresh_link, clock};
        fresh.from_terminal(bytes("ATE0S0=1\r"));
        // The mode has to be set before the call comes in, since once online the same text would
        // go to the caller as data.
        fresh.from_terminal(bytes(c.mode));
        fresh.incoming_call();
        fresh_link.take_terminal();
        fresh_link.events.clear();
        // The modem reacts inside set_dtr(); no tick is needed.
        fresh.set_dtr(false);
        EXPECT_EQ(fresh.state(), c.after) << c.mode;
        EXPECT_EQ(fresh_link.take_terminal(), c.text) << c.mode;
        EXPECT_EQ(fresh_link.events.size(), c.ended ? 1u : 0u) << c.mode;
    }
}

TEST_F(ModemTest, DataPassesOnlyWhileOnline) {
    connect_caller();
    type("hello");
    modem.from_caller(bytes("world"));
    EXPECT_EQ(link.caller, "hello");
    EXPECT_EQ(link.take_terminal(), "world");
    modem.caller_hung_up();
    link.take_terminal();
    type("lost");
    modem.from_caller(bytes("late"));
    // The caller's text still holds "hello" from before, so an unchanged value means "lost" went
    // nowhere.
    EXPECT_EQ(link.caller, "hello");
    EXPECT_EQ(link.take_terminal(), "");
}

TEST_F(ModemTest, EscapeNeedsGuardTimeOnBothSides) {
    connect_caller();
    advance(1000);
    type("+++");
    // The pause after the pluses must be a full 1000 ms: at 999 the modem is still online, and the
    // next millisecond brings the escape.
    advance(999);
    EXPECT_EQ(modem.state(), ModemState::Online);
    advance(1);
    EXPECT_EQ(modem.state(), ModemState::OnlineCommand);
    EXPECT_EQ(link.take_terminal(), "\r\nOK\r\n");
    // Caller data in this state is discarded, not held back: after ATO the terminal shows CONNECT
    // and nothing else.
    modem.from_caller(bytes("dropped"));
    EXPECT_EQ(link.take_terminal(), "");
    type("ATO\r");
    EXPECT_EQ(link.take_terminal(), "\r\nCONNECT 38400\r\n");
    EXPECT_EQ(modem.state(), ModemState::Online);

    // No pause before, or data after: no escape.
    advance(1000);
    // The "a" directly before the pluses breaks the first pause, and in the second try the "b"
    // directly after them breaks the last one, although 2000 ms of silence surround both.
    type("a+++");
    advance(2000);
    type("+++b");
    advance(2000);
    EXPECT_EQ(modem.state(), ModemState::Online);
}

// The guard time is read once per write, not once per byte: at line speed a clock read per byte
// was most of the cost of sending.
TEST(ModemClock, DataTakesTheTimeOncePerWrite) {
    // Time stands still, so no guard time can elapse during the test. The counter is mutable
    // because monotonic_ms() is const.
    struct CountingClock final : platform::Clock {
        std::int64_t local_seconds() const override { return 0; }
        std::int64_t monotonic_ms() const override {
            ++reads;
            return 1'000'000;
        }
        int wait(std::span<pollfd>, std::int64_t) override { return 0; }
        mutable int reads = 0;
    } clock;
    FakeLink link;
    HayesModem modem{link, clock};
    modem.from_terminal(bytes("ATE0S0=1\r"));
    ASSERT_TRUE(modem.incoming_call());
    std::string data(65536, 'x');
    // A plus at every seventh byte sends the data through the escape check again and again without
    // ever forming "+++".
    for (std::size_t i = 0; i < data.size(); i += 7) data[i] = '+';
    // Forgets the reads made while setting up and answering, so only the one large write is
    // counted.
    clock.reads = 0;
    modem.from_terminal(bytes(data));
    EXPECT_LE(clock.reads, 2);
    EXPECT_EQ(link.caller, data);
}

TEST_F(ModemTest, EscapeDisabledBySTwo) {
    // An S2 value above 127 turns the escape off; 2000 ms on both sides would otherwise be more
    // than enough.
    type("ATS2=255S0=1\r");
    modem.incoming_call();
    advance(2000);
    type("+++");
    advance(2000);
    EXPECT_EQ(modem.state(), ModemState::Online);
}

TEST_F(ModemTest, HangUpFromCommandMode) {
    connect_caller();
    advance(1000);
    type("+++");
    advance(1000);
    link.take_terminal();
    type("ATH\r");
    // A hang-up ordered by the board is answered with OK, while one by the caller gives NO
    // CARRIER.
    EXPECT_EQ(link.take_terminal(), "\r\nOK\r\n");
    EXPECT_EQ(link.events, std::vector<std::string>{"end"});
    EXPECT_FALSE(modem.carrier());
}

TEST_F(ModemTest, CarrierAlwaysUpWithAmpersandCZero) {
    type("AT&C0\r");
    // carrier() is the signal the board sees, which &C0 forces on; connected() tells whether there
    // really is a call.
    EXPECT_TRUE(modem.carrier());
    EXPECT_FALSE(modem.connected());
}

TEST_F(ModemTest, DialResults) {
    struct Case {
        const char* setup;
        DialResult result;
        const char* text;
    };
    // With the default settings a busy line has its own result; X1 folds it into NO CARRIER.
    const std::vector<Case> cases{
        {"AT\r", DialResult::Connected, "\r\nCONNECT 38400\r\n"},
        {"AT\r", DialResult::Busy, "\r\nBUSY\r\n"},
        {"AT\r", DialResult::NoAnswer, "\r\nNO ANSWER\r\n"},
        {"AT\r", DialResult::Failed, "\r\nNO CARRIER\r\n"},
        {"ATX1\r", DialResult::Busy, "\r\nNO CARRIER\r\n"},
    };
    for (const Case& c : cases) {
        FakeLink fresh_link;
        HayesModem fresh{fresh_link, clock};
        fresh.from_terminal(bytes("ATE0\r"));
        fresh.from_terminal(bytes(c.setup));
        fresh_link.take_terminal();
        // Dialing only sends the request to the link; the modem stays in Dialing until
        // dial_result() arrives. The "T" followed by a space is not part of the host.
        fresh.from_terminal(bytes("ATDT 127.0.0.1:2323\r"));
        EXPECT_EQ(fresh_link.events, std::vector<std::string>{"dial 127.0.0.1 2323"});
        EXPECT_EQ(fresh.state(), ModemState::Dialing);
        fresh.dial_result(c.result);
        EXPECT_EQ(fresh_link.take_terminal(), c.text) << c.setup;
        EXPECT_EQ(fresh.connected(), c.result == DialResult::Connected);
    }
}

TEST_F(ModemTest, DialGivesUpAfterS7OrAKey) {
    type("ATS7=10DTbbs.example:23\r");
    // With no space after it, the T is kept as the first letter of the host name.
    EXPECT_EQ(link.events, std::vector<std::string>{"dial Tbbs.example 23"});
    link.events.clear();
    // S7 counts in seconds, so 10 gives up at 10000 ms: still dialing at 9999, over one
    // millisecond later.
    advance(9999);
    EXPECT_EQ(modem.state(), ModemState::Dialing);
    advance(1);
    EXPECT_EQ(link.take_terminal(), "\r\nNO ANSWER\r\n");
    EXPECT_EQ(link.events, std::vector<std::string>{"end"});

    type("ATD[::1]\r");
    link.events.clear();
    // Any byte typed while dialing cancels the attempt and is not read as a command; the link is
    // told to end the call.
    type("x");
    EXPECT_EQ(link.take_terminal(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(link.events, std::vector<std::string>{"end"});
}

TEST(DialTarget, Parsing) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        std::uint16_t port;
    };
    // Without a port the result is 23. An IPv6 address needs brackets, because its colons could
    // not be told from the one before the port, and the brackets are not part of the host. Ports
    // run from 1 to 65535, so 0 and 65536 both fail.
    const std::vector<Case> cases{
        {"127.0.0.1:2323", true, "127.0.0.1", 2323},
        {"bbs.example", true, "bbs.example", 23},
        {"[::1]:23", true, "::1", 23},
        {"::1", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:", false, "", 0},
        {":23", false, "", 0},
        {"ho/st:23", false, "", 0},
        {"[::1", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        auto target = parse_dial_target(c.text);
        ASSERT_EQ(target.has_value(), c.valid) << c.text;
        // The assertion above has already confirmed that this row was meant to fail, so host and
        // port are not compared.
        if (!target) continue;
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
    }
}

}  // namespace
}  // namespace zq::serial
