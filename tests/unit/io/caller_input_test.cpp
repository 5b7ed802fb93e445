#include <gtest/gtest.h>

#include "caller_line.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "text_matchers.h"

namespace zq::io {
namespace {

using testing::CallerLine;

TEST(GetKey, BellAt150SecondsAndDisconnectAt180) {
    CallerLine c;
    std::int64_t start = c.t.clock.monotonic_ms();
    EXPECT_EQ(get_key(*c, KeyMode::Wait), 13);   // the disconnect turns the read into Enter
    const std::string& out = c.line->output();
    EXPECT_EQ(c.t.clock.monotonic_ms() - start, 180'000);
    EXPECT_EQ(out, "\a\r\nTime Out-No Activity for 180 seconds-Disconnect\r\n");
    EXPECT_FALSE(c.line->dtr());
    EXPECT_FALSE(c->call.connected());
}

TEST(GetKey, TheBellComesAloneBeforeTheTimeOut) {
    CallerLine c;
    std::int64_t start = c.t.clock.monotonic_ms();
    c.line->type_at(start + 160'000, "k");
    EXPECT_EQ(get_key(*c, KeyMode::Wait), 'k');
    EXPECT_EQ(c.line->output(), "\a");
    EXPECT_TRUE(c->call.connected());
}

TEST(GetKey, TheSysopNeverTimesOut) {
    CallerLine c;
    c->call.caller_level = 10;
    std::int64_t start = c.t.clock.monotonic_ms();
    c.line->type_at(start + 3'600'000, "k");
    EXPECT_EQ(get_key(*c, KeyMode::Wait), 'k');
    EXPECT_THAT(c.line->output(), ::testing::Not(::testing::HasSubstr("Time Out")));
    EXPECT_TRUE(c->call.connected());
}

TEST(GetKey, AnIdleLimitBelowOneSecondMeans90) {
    CallerLine c;
    c->config.max_idle_seconds = 0;
    std::int64_t start = c.t.clock.monotonic_ms();
    get_key(*c, KeyMode::Wait);
    EXPECT_EQ(c.t.clock.monotonic_ms() - start, 90'000);
    EXPECT_THAT(c.line->output(), ::testing::HasSubstr("Time Out-No Activity for 90 seconds-Disconnect"));
}

TEST(GetKey, KeysAsTheCallerTypesThem) {
    struct Case {
        const char* typed;
        bool force_upper;
        std::uint8_t key;
    };
    const Case cases[] = {
        {"\x1b[D", false, 8},      // cursor left is a backspace
        {"\x1b[C", false, ' '},    // cursor right a blank
        {"\x1b[Ax", false, 'x'},   // other cursor keys are swallowed
        {"\x1b[1;5Dy", false, 8},  // parameters before the letter are swallowed too
        {"\x7f", false, 8},        // DEL is a backspace
        {"\x01\x02z", false, 'z'}, // control keys that mean nothing are skipped
        {"q", true, 'Q'},
        {"\x03", false, 3},
        {"\x0b", false, 11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        CallerLine c;
        c->term.force_upper = k.force_upper;
        c.line->type(k.typed);
        EXPECT_EQ(get_key(*c, KeyMode::Wait), k.key);
    }
}

TEST(GetKey, NoWaitAndRawInput) {
    CallerLine c;
    EXPECT_EQ(get_key(*c, KeyMode::NoWait), 0);
    c->term.raw_input = true;
    c.line->type("\x01\x7f");
    EXPECT_EQ(get_key(*c, KeyMode::NoWait), 1);
    EXPECT_EQ(get_key(*c, KeyMode::NoWait), 127);
}

TEST(GetKey, TheSysopsKeysComeFirstAndExtendedKeysAreNotReturned) {
    CallerLine c;
    c.line->type("c");
    c->console.local_keys.push_back(0x3B00);   // F1: a hot key, not an answer
    c.sysop_types("s");
    EXPECT_EQ(get_key(*c, KeyMode::Wait), 's');
    EXPECT_EQ(get_key(*c, KeyMode::Wait), 'c');
}

TEST(ReadLine, EchoModes) {
    struct Case {
        Echo echo;
        std::size_t maximum;
        const char* typed;
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {Echo::Text, 6, "abc\r", "abc", "abc\r\n"},
        {Echo::Dots, 6, "abc\r", "abc", "...\r\n"},
        {Echo::None, 6, "abc\r", "abc", "\r\n"},
        {Echo::Text, 6, "ab\bc\r", "ac", "ab\b \bc\r\n"},
        {Echo::None, 6, "ab\bc\r", "ac", "\r\n"},
        {Echo::Dots, 6, "ab\bc\r", "ac", "..\b \b.\r\n"},
        {Echo::Text, 6, "\bx\r", "x", "x\r\n"},                 // nothing to remove, nothing echoed
        {Echo::Text, 10, "ab\tc\r", "ab      c", "ab      c\r\n"},
        {Echo::Dots, 10, "ab\tc\r", "ab      c", "...\r\n"},      // blanks are echoed only in mode 1
        {Echo::Text, 5, "ab\tc\r", "ab   ", "ab   \a\r\n"},       // the tab stops at the maximum
        {Echo::Text, 6, "abcdefgh\r", "abcdef", "abcdef\a\a\r\n"}, // past the maximum: the bell
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        CallerLine c;
        c.line->type(k.typed);
        EXPECT_EQ(read_line(*c, k.echo, k.maximum), k.line);
        flush_output(*c);
        EXPECT_EQ(c.line->output(), k.shown);
    }
}

TEST(ReadLine, WordWrap) {
    // A blank from column 71 on ends the line; column 79 ends it in any case and sets the flag.
    CallerLine c;
    std::string words = std::string(71, 'w');
    c.line->type(words + " next\r");
    EXPECT_EQ(read_line(*c, Echo::Text, 128), words);
    EXPECT_FALSE(c->term.wrapped);

    CallerLine d;
    d.line->type(std::string(85, 'x'));
    EXPECT_EQ(read_line(*d, Echo::Text, 128), std::string(79, 'x'));
    EXPECT_TRUE(d->term.wrapped);
    EXPECT_EQ(d.line->input_left(), 6u);   // what was typed beyond waits for the next line
}

TEST(ReadTextLine, StartsWithTheCarriedWordAndLeavesTheBreakAfterAWrap) {
    // The carried word counts towards the line's columns and is not echoed again.
    CallerLine c;
    c.line->type(std::string(80, 'y'));
    EXPECT_EQ(read_text_line(*c, 79, "word "), "word " + std::string(74, 'y'));
    EXPECT_TRUE(c->term.wrapped);
    flush_output(*c);
    EXPECT_EQ(c.line->output(), std::string(74, 'y')) << "no line break: the caller takes the word off first";

    CallerLine d;
    d.line->type("abc\r");
    EXPECT_EQ(read_text_line(*d, 79, "word "), "word abc");
    EXPECT_FALSE(d->term.wrapped);
    flush_output(*d);
    EXPECT_EQ(d.line->output(), "abc\r\n");
}

TEST(ReadLine, QuitTypedDuringChatLeavesChatMode) {
    CallerLine c;
    c->console.chat_mode = true;
    c.line->type("hello //quit");
    EXPECT_EQ(read_line(*c, Echo::Text, 78), "hello //quit");
    EXPECT_FALSE(c->console.chat_mode);
}

}  // namespace
}  // namespace zq::io
