/*
 * Follows an answered call from the modem's result to the graphics question, with a fake modem
 * supplying the result text and the caller's keys. A connect text or a rate becomes a rate index,
 * the index sets the port, and the greeting then settles how text is displayed. The tests check
 * both the call state in the node and what the modem saw: its rate, its DTR drops and the text
 * sent to the caller.
 */
#include "core/answer.h"

#include <gtest/gtest.h>

#include "fake_modem.h"
#include "node/com_port.h"
#include "text_matchers.h"

namespace zq::core {
namespace {

using testing::ModemNode;

// Indexes 0 to 4 stand for 300, 1200, 2400, 4800 and 9600; higher rates stay at 4. CONNECT may
// follow other text, the number ends at the first character that is no digit, and a text without a
// number gives 0.
TEST(ConnectRate, TheNumberAfterConnectGivesTheIndex) {
    struct Case {
        const char* text;
        int index;
    } cases[] = {
        {"CONNECT", 0},       {"CONNECT 300", 0},   {"CONNECT 1200", 1},  {"CONNECT 2400", 2},
        {"CONNECT 4800", 3},  {"CONNECT 9600", 4},  {"CONNECT 14400", 4}, {"CONNECT 19200", 4},
        {"CONNECT 28800", 4}, {"CONNECT 38400", 4}, {"CONNECT 57600", 4}, {"CONNECT 2400/ARQ", 2},
        {"RINGCONNECT 1200", 1},
        {"CONNECT 99999999999999999999", 4},   // no overflow
        {"NO CARRIER", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(connect_rate_index(c.text), c.index) << c.text;
}

// Unlike the connect text, a rate given here goes past 4: 19200 gives 5, and 38400 and 57600 both
// give 6. Rates below 300 fall back to 0.
TEST(CommandLineRate, HighRatesKeepTheirIndex) {
    struct Case {
        std::uint32_t rate;
        int index;
    } cases[] = {{300, 0}, {110, 0}, {1200, 1}, {2400, 2}, {4800, 3}, {9600, 4},
                 {14400, 4}, {19200, 5}, {38400, 6}, {57600, 6}};
    for (const auto& c : cases) EXPECT_EQ(command_line_rate_index(c.rate), c.index) << c.rate;
}

TEST(ReadConnectMessage, SetsThePortToTheConnectRate) {
    ModemNode m;
    m.modem->connect("CONNECT 4800/ARQ");
    // The maximum differs from the rate in the message, so the 4800 checked below can only come
    // from the message.
    m->config.max_baud_rate = 9600;
    read_connect_message(*m);
    EXPECT_EQ(m->call.rate_index, 3);
    EXPECT_EQ(m.modem->rate, 4800u);
    EXPECT_TRUE(m.modem->commands.empty());
    EXPECT_EQ(m.modem->dtr_drops, 0);
}

TEST(ReadConnectMessage, HangsUpOnNoCarrierAndOnAnIncompleteResult) {
    struct Case {
        const char* text;
        int rate_index;
    } cases[] = {{"\r\nNO CARRIER\r\n", 2}, {"\r\nCONNE", 0}};
    for (const auto& c : cases) {
        ModemNode m;
        m.modem->connect("");
        m.modem->say(c.text);
        // Times are in milliseconds, so the check below asks for a wait of at least 15 seconds
        // before the call is given up.
        std::int64_t start = m.now();
        read_connect_message(*m);
        EXPECT_GE(m.modem->dtr_drops, 1) << c.text;
        EXPECT_FALSE(m->call.carrier) << c.text;
        EXPECT_EQ(m->call.rate_index, c.rate_index) << c.text;
        EXPECT_GE(m.now() - start, 15'000) << c.text;   // neither has a T to end the wait early
    }
}

TEST(DetectRateByKeys, StopsAtEnterOrBlankWithinTheConfiguredRates) {
    ModemNode m;
    m.modem->connect("CONNECT");
    // The modem's result has to leave the input first, or its characters would be taken for the
    // caller's keys.
    serial::com_purge_input(*m);
    m->config.baud_index = 2;   // 2400 at most
    m->call.rate_index = 2;
    m.modem->say("\r");
    detect_rate_by_keys(*m);
    EXPECT_EQ(m->call.rate_index, 0);   // the step after the highest is 300
    EXPECT_EQ(m.modem->rate, 300u);

    // The search goes on from the index the last call left: 0 steps to 1, where the blank is
    // accepted.
    m.modem->say(" ");
    detect_rate_by_keys(*m);
    EXPECT_EQ(m->call.rate_index, 1);

    // Nobody types: the call goes on at the rate tried last, after 30 seconds.
    std::int64_t start = m.now();
    detect_rate_by_keys(*m);
    EXPECT_GE(m.now() - start, 30'000);
    EXPECT_LE(m->call.rate_index, 2);
    EXPECT_TRUE(m->call.carrier);
}

TEST(GreetCaller, AsksForGraphicsAfterTheOpeningTexts) {
    struct Case {
        const char* answer;
        bool ansi;
        bool plain;
    } cases[] = {{"y\r", true, false}, {"C\r", false, true}, {"\r", false, false}, {"n\r", false, false}};
    for (const auto& c : cases) {
        ModemNode m;
        m.modem->connect("CONNECT 2400");
        m->call.carrier = true;
        // The reply must be in place before greet_caller runs, because the question is asked and
        // answered within that one call.
        m.modem->caller_reply(std::string(kGraphicsQuestion), c.answer);
        greet_caller(*m, false, 0);
        const std::string& sent = m.modem->to_caller;
        std::size_t on_line = sent.find("On Line");
        std::size_t version = sent.find("ZQ-BBS Version: ");
        std::size_t convert = sent.find("Answer with 'C' to Convert Characters for Display on Non-MSDOS Computers");
        std::size_t question = sent.find(kGraphicsQuestion);
        ASSERT_NE(question, std::string::npos);
        // A text that is missing gives npos, the largest value. As the question is known to be
        // found, the chain of comparisons also proves that the other three were sent.
        EXPECT_TRUE(on_line < version && version < convert && convert < question) << sent;
        EXPECT_EQ(m->term.ansi_on, c.ansi) << c.answer;
        EXPECT_EQ(m->term.plain_characters, c.plain) << c.answer;
    }
}

// No reply is set up here: the 'G' passed in turns ANSI on, and the question must not appear.
TEST(GreetCaller, AResumedCallTakesTheGraphicsFromTheDoorFile) {
    ModemNode m;
    m.modem->connect("CONNECT 2400");
    m->call.carrier = true;
    m->call.resumed_call = true;
    greet_caller(*m, false, 'G');
    EXPECT_TRUE(m->term.ansi_on);
    EXPECT_THAT(m.modem->to_caller, ::testing::Not(::testing::HasSubstr(kGraphicsQuestion)));
}

}  // namespace
}  // namespace zq::core
