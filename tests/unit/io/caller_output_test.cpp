/*
 * Exercises the path from the put and ask functions to the caller's line and the local screen.
 * Text is buffered, so the tests call flush_output, or ask for a key, before they look at what the
 * scripted line received. Replies and keys are scripted beforehand, tied to a prompt, to a number
 * of bytes sent or to a time on the test clock, which lets one thread play both sides. The flags
 * and the line counter in term carry the pager's state from call to call.
 */
#include <gtest/gtest.h>

#include "caller_line.h"
#include "io/ask.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "text_matchers.h"

namespace zq::io {
namespace {

using testing::CallerLine;
using testing::count_of;

std::string numbered(int i) { return "line " + std::to_string(i); }

// A line_feeds value of 10 sends CR LF and 0 sends a bare CR. The local screen must start a new
// row in both cases.
TEST(CallerOutput, LineFeedsAreSentOnlyWhenOnButTheLocalScreenAlwaysBreaks) {
    for (std::uint8_t line_feeds : {std::uint8_t{10}, std::uint8_t{0}}) {
        CallerLine c;
        c->term.line_feeds = line_feeds;
        put_line(*c, "first");
        put_line(*c, "second");
        flush_output(*c);
        EXPECT_EQ(c.line->output(), line_feeds ? "first\r\nsecond\r\n" : "first\rsecond\r");
        EXPECT_EQ(c.screen_row(0), "first");
        EXPECT_EQ(c.screen_row(1), "second");
    }
}

TEST(CallerOutput, AMenuGoesOutInAHandfulOfWrites) {
    CallerLine c;
    c->term.screen_length = 100;
    // The line counter starts so far below zero that 70 lines cannot bring it to a pause; a prompt
    // here would spoil the exact comparison below.
    c->term.page_line_count = -10000;
    std::string expected;
    for (int i = 0; i < 70; ++i) {
        std::string text = std::string(60, static_cast<char>('A' + i % 26));
        put_line_paged(*c, text);
        expected += text + "\r\n";
    }
    get_key(*c, KeyMode::NoWait);   // input is awaited: everything is out
    EXPECT_EQ(c.line->output(), expected);
    EXPECT_GE(expected.size(), 4000u);
    // 70 lines of 62 bytes make 4340 bytes. Six writes at most means that lines are gathered, not
    // written one by one.
    EXPECT_LE(c.line->write_calls(), 6u);
}

TEST(CallerOutput, PagerAnswers) {
    struct Case {
        const char* answer;
        int lines_shown;   // of 60
        int prompts;
    };
    // A 24-line screen pauses after every 22 lines.
    const Case cases[] = {
        {"Y", 60, 2},
        {"C", 60, 1},
        {"N", 22, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        CallerLine c;
        // One scripted reply serves one prompt. Three are more than the two prompts that the
        // longest case needs, so a surplus pause would be counted and not left waiting.
        c.line->reply_to(kContinuePrompt, k.answer);
        c.line->reply_to(kContinuePrompt, k.answer);
        c.line->reply_to(kContinuePrompt, k.answer);
        for (int i = 1; i <= 60; ++i) put_line_paged(*c, numbered(i));
        flush_output(*c);
        const std::string& out = c.line->output();
        EXPECT_EQ(static_cast<int>(count_of(out, "line ")), k.lines_shown);
        EXPECT_EQ(static_cast<int>(count_of(out, kContinuePrompt)), k.prompts);
        EXPECT_THAT(out, ::testing::HasSubstr(numbered(22) + "\r\n" + std::string(kContinuePrompt)));
    }
}

TEST(CallerOutput, TheNextPromptEndsTheSuppressionOnANewLine) {
    CallerLine c;
    c.line->reply_to(kContinuePrompt, "N");
    c.line->reply_to("Name? ", "JOE\r");
    for (int i = 1; i <= 30; ++i) put_line_paged(*c, numbered(i));
    EXPECT_TRUE(c->term.output_suppressed);
    EXPECT_EQ(ask(*c, "Name? ", 20, Echo::Text), "JOE");
    EXPECT_FALSE(c->term.output_suppressed);
    flush_output(*c);
    EXPECT_THAT(c.line->output(), ::testing::HasSubstr("\r\nName? JOE\r\n"));
}

TEST(CallerOutput, LocalSessionPausesEvery18LinesWhateverTheScreenLength) {
    CallerLine c;
    c->call.local_session = true;
    c->term.screen_length = 50;
    int prompts = 0;
    for (int i = 1; i <= 40; ++i) {
        // The pager takes its answer from the local keys here, so a "Y" is put back whenever the
        // queue has run empty.
        if (c->console.local_keys.empty()) c.sysop_types("Y");
        int before = c->term.page_line_count;
        put_line_paged(*c, numbered(i));
        // A counter that falls back to zero marks a pause. With 18 lines to a page, 40 lines pause
        // after 18 and 36.
        if (c->term.page_line_count == 0 && before != 0) ++prompts;
    }
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(c.line->output().empty());   // nothing goes to the line in a local session
}

TEST(CallerOutput, CtrlCDuringOutputAbortsItWithALineBreak) {
    CallerLine c;
    c->term.page_line_count = -10000;
    c.line->type_after_output(2000, "\x03");
    for (int i = 1; i <= 400; ++i) put_line_paged(*c, numbered(i) + std::string(40, '.'));
    flush_output(*c);
    const std::string& out = c.line->output();
    EXPECT_TRUE(c->term.output_aborted);
    EXPECT_TRUE(c->term.output_suppressed);
    // The caller sees the output stop within one piece after the key arrived.
    EXPECT_LT(out.size(), 2000 + 2 * kLineChunk);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr(numbered(400))));
}

// The "x" arrives in the middle of a listing of nearly 4900 bytes and must be gone afterwards, so
// that a stray key does not answer the next question.
TEST(CallerOutput, KeysTypedDuringAListingAreDroppedButNotThoseAheadOfAPrompt) {
    CallerLine c;
    c->term.page_line_count = -10000;
    c.line->type_after_output(2000, "x");
    for (int i = 1; i <= 100; ++i) put_line_paged(*c, numbered(i) + std::string(40, '.'));
    EXPECT_EQ(get_key(*c, KeyMode::NoWait), 0);

    // A caller who answers before the prompt has arrived keeps the answer.
    c.line->type("y");
    put_text(*c, "Continue? ");
    EXPECT_EQ(get_key(*c, KeyMode::NoWait), 'y');
}

TEST(CallerOutput, CtrlSHoldsOutputUntilTheNextKey) {
    CallerLine c;
    c->term.page_line_count = -10000;
    std::int64_t start = c.t.clock.monotonic_ms();
    c.line->type_after_output(2000, "\x13");
    c.line->type_at(start + 5000, "x");
    for (int i = 1; i <= 200; ++i) put_line_paged(*c, numbered(i) + std::string(40, '.'));
    flush_output(*c);
    EXPECT_FALSE(c->term.output_aborted);
    EXPECT_THAT(c.line->output(), ::testing::HasSubstr(numbered(200)));
    EXPECT_GE(c.t.clock.monotonic_ms() - start, 5000);
}

// Reads must return at once without a carrier: Enter for a key, an empty string for text and 0 for
// a number. Otherwise a loop waiting for the caller would hang.
TEST(CallerOutput, LossOfCarrierTurnsWritesIntoNothingAndReadsIntoEnter) {
    CallerLine c;
    put_line(*c, "before");
    flush_output(*c);
    c.line->set_carrier(false);
    put_line(*c, "after");
    flush_output(*c);
    EXPECT_EQ(c.line->output(), "before\r\n");
    EXPECT_FALSE(caller_connected(*c));
    EXPECT_EQ(get_key(*c, KeyMode::Wait), 13);
    EXPECT_EQ(ask(*c, "Name? ", 20, Echo::Text), "");
    EXPECT_EQ(ask_number(*c, "Number? ", 10), 0);
}

// Codes 7 to 13 pick the configured colours, with 8 to 10 for the three directory columns. 14 and
// the unknown 99 both give the reset sequence.
TEST(CallerOutput, Colours) {
    CallerLine c;
    c->config.ansi_bulletin_colour = "1;33";
    c->config.ansi_dir_colour = {"0;36", "1;32", "0;35"};
    c->config.ansi_mail_colour = "1;37";
    c->config.ansi_file_colour = "0;32";
    c->config.ansi_menu_colour = "1;34";
    c->term.ansi_on = true;
    const std::pair<int, const char*> cases[] = {
        {7, "\x1b[1;33m"}, {8, "\x1b[0;36m"}, {9, "\x1b[1;32m"}, {10, "\x1b[0;35m"}, {11, "\x1b[1;37m"},
        {12, "\x1b[0;32m"}, {13, "\x1b[1;34m"}, {14, "\x1b[0;37;40m"}, {99, "\x1b[0;37;40m"},
    };
    for (auto [code, sequence] : cases) {
        c.line->take_output();
        set_colour(*c, code);
        flush_output(*c);
        EXPECT_EQ(c.line->output(), sequence) << code;
    }

    // Without ANSI nothing is sent; the reset still reaches the local screen.
    c->term.ansi_on = false;
    c.line->take_output();
    // 0x1E is a marker: it must survive code 7 with ANSI off, and the reset must replace it with
    // 0x07.
    c->term.mirror.set_attribute(0x1E);
    set_colour(*c, 7);
    EXPECT_EQ(c->term.mirror.attribute(), 0x1E);
    set_colour(*c, kColourReset);
    flush_output(*c);
    EXPECT_EQ(c.line->output(), "");
    EXPECT_EQ(c->term.mirror.attribute(), 0x07);
}

TEST(CallerOutput, ClearScreenOnlyForAnsiCallers) {
    CallerLine c;
    put_line(*c, "text");
    clear_screen(*c);
    flush_output(*c);
    EXPECT_EQ(c.line->output(), "text\r\n");
    EXPECT_EQ(c.screen_row(0), "text");

    c->term.ansi_on = true;
    clear_screen(*c);
    flush_output(*c);
    EXPECT_EQ(c.line->output(), "text\r\n\x1b[2J");
    EXPECT_EQ(c.screen_row(0), "");
}

// The last line break leaves the cursor on the empty row 18, so rows 0 to 17 hold 18 lines: 13 to
// 30 of the 30 written.
TEST(CallerOutput, CallerTextScrollsInRows0To18AndLeavesTheStatusRows) {
    CallerLine c;
    c->screen.write_text(20, 0, "STATUS", 0x70);
    for (int i = 1; i <= 30; ++i) put_line(*c, numbered(i));
    EXPECT_EQ(c.screen_row(0), numbered(13));
    EXPECT_EQ(c.screen_row(17), numbered(30));
    EXPECT_EQ(c.screen_row(18), "");   // the cursor's row after the last line break
    EXPECT_EQ(c.screen_row(19), "");
    EXPECT_EQ(c.screen_row(20), "STATUS");
}

TEST(CallerOutput, SplitScreenHalvesKeepTheirOwnCursors) {
    CallerLine c;
    begin_split_screen(*c);
    c.line->type("hi");
    c.sysop_types("yo");
    // The sysop's keys come first; each half shows its side's echo.
    for (int i = 0; i < 4; ++i) get_key(*c, KeyMode::WaitEcho);
    // Twelve lines are more than the caller's half holds. Its scrolling must stop short of row 10,
    // where the sysop's echo stands.
    for (int i = 1; i <= 12; ++i) put_line(*c, numbered(i));   // the caller half scrolls alone
    EXPECT_EQ(c.screen_row(10), "yo");
    EXPECT_EQ(c.screen_row(7), numbered(12));
    EXPECT_EQ(c.screen_row(9), "");
    end_split_screen(*c);
}

}  // namespace
}  // namespace zq::io
