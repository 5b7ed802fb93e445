/*
 * Runs the prompt functions against a simulated caller line: keys are queued first, the prompt is
 * called, and its result is compared together with the text sent to the caller. Output is
 * buffered, so flush_output must run before the line's output is examined. Input typed ahead and
 * separated by semicolons is kept in the terminal state, where the next prompt finds it.
 */
#include <gtest/gtest.h>

#include "caller_line.h"
#include "io/ask.h"
#include "io/caller_output.h"

namespace zq::io {
namespace {

using testing::CallerLine;

TEST(Ask, TypeAheadAnswersTheNextPrompts) {
    CallerLine c;
    c.line->type("1;2;3\r");
    EXPECT_EQ(ask(*c, "First? ", 10, Echo::Text), "1");
    EXPECT_EQ(c->term.stacked_input, "2;3");
    EXPECT_EQ(ask(*c, "Second? ", 10, Echo::Text), "2");
    EXPECT_EQ(ask(*c, "Third? ", 10, Echo::Text), "3");
    EXPECT_EQ(c->term.stacked_input, "");
    flush_output(*c);
    // The first prompt echoes the whole typed line, while the later ones echo just the piece they
    // take from the stack.
    EXPECT_EQ(c.line->output(), "First? 1;2;3\r\nSecond? 2\r\nThird? 3\r\n");
    EXPECT_EQ(c.line->input_left(), 0u);
}

TEST(Ask, PasswordsShowDotsAlsoWhenStacked) {
    CallerLine c;
    c.line->type("secret;pin\r");
    EXPECT_EQ(ask(*c, "Password? ", 13, Echo::Dots), "secret");
    EXPECT_EQ(ask(*c, "Door password? ", 8, Echo::Dots), "pin");
    flush_output(*c);
    // The ten dots stand for "secret;pin", semicolon included, because the line is echoed before
    // it is split. The stacked answer then gets three dots of its own.
    EXPECT_EQ(c.line->output(), "Password? ..........\r\nDoor password? ...\r\n");
}

TEST(Ask, AnswersAreCutToTheirMaximumAndSemicolonsCanBeText) {
    CallerLine c;
    c.line->type("abcdef;xyz\r");
    EXPECT_EQ(ask(*c, "? ", 3, Echo::Text), "abc");   // the line editor stops at 3 characters
    EXPECT_EQ(c.line->input_left(), 0u);

    CallerLine d;
    d->term.no_stacking = true;
    d.line->type("one; two\r");
    EXPECT_EQ(ask(*d, "Text: ", 40, Echo::Text), "one; two");
    EXPECT_EQ(d->term.stacked_input, "");
}

TEST(Ask, PromptBell) {
    CallerLine c;
    c->term.prompt_bell = 7;
    c.line->type("y\r");
    EXPECT_EQ(ask_yes_no(*c, "Sure? "), 'Y');
    flush_output(*c);
    // The bell is sent after the prompt and before the echo. The echo stays lower case although
    // the answer is returned in upper case.
    EXPECT_EQ(c.line->output(), "Sure? \ay\r\n");
}

TEST(Ask, YesNo) {
    // Only the first letter counts. An empty answer gives 0, and a letter other than Y or N is
    // returned without asking again, so callers have to handle both.
    const std::pair<const char*, char> cases[] = {{"yes\r", 'Y'}, {"n\r", 'N'}, {"\r", 0}, {"q\r", 'Q'}};
    for (auto [typed, answer] : cases) {
        CallerLine c;
        c.line->type(typed);
        EXPECT_EQ(ask_yes_no(*c, "Continue? "), answer) << typed;
    }
}

TEST(AskNumber, Answers) {
    struct Case {
        std::vector<const char*> typed;   // one answer per prompt
        std::int32_t number;
        int prompts;
        bool too_large;
    };
    // The maximum of 100 is itself accepted. An empty answer counts as 0 and "?" as -1, while text
    // without a leading number, negative numbers and values above the maximum bring the prompt
    // back.
    const Case cases[] = {
        {{"5"}, 5, 1, false},
        {{"0"}, 0, 1, false},
        {{""}, 0, 1, false},
        {{"?"}, -1, 1, false},
        {{"100"}, 100, 1, false},
        {{" 42abc"}, 42, 1, false},
        {{"abc", "7"}, 7, 2, false},
        {{"-3", "4"}, 4, 2, false},
        {{" 0", "9"}, 9, 2, false},          // 0 counts only when the answer begins with "0"
        {{"200", "50"}, 50, 2, true},
        {{"99999999999999", "1"}, 1, 2, true},   // no wrap-around into a small number
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.front());
        CallerLine c;
        for (const char* answer : k.typed) c.line->reply_to("Lines? ", std::string(answer) + "\r");
        EXPECT_EQ(ask_number(*c, "Lines? ", 100), k.number);
        flush_output(*c);
        EXPECT_EQ(static_cast<int>(testing::count_of(c.line->output(), "Lines? ")), k.prompts);
        // Tested in both directions: a repeated prompt after "abc" must not carry the message
        // about the maximum.
        EXPECT_EQ(c.line->output().find("Number too Large-Max Value is 100") != std::string::npos, k.too_large);
    }
}

TEST(WaitForEnter, WaitsForEnterOnly) {
    CallerLine c;
    c.line->type("xy\r");
    wait_for_enter(*c);
    EXPECT_EQ(c.line->input_left(), 0u);
    flush_output(*c);
    // The keys x and y are consumed without an echo.
    EXPECT_EQ(c.line->output(), "Depress [Enter]\r\n");
}

// "N" at the pager drops the rest of the listing; the question after it must still be seen.
TEST(Prompts, ClearTheSuppressionOfAStoppedListing) {
    struct Case {
        const char* name;
        void (*prompt)(Node&);
        const char* shown;
    };
    const Case cases[] = {
        {"ask", [](Node& n) { ask(n, "Which? ", 10, Echo::Text); }, "\r\nWhich? \r\n"},
        {"wait_for_enter", [](Node& n) { wait_for_enter(n); }, "\r\nDepress [Enter]\r\n"},
    };
    for (const Case& k : cases) {
        CallerLine c;
        c->term.screen_length = 4;
        // The "n" answers the pager, and the Enter behind it is left to answer the prompt under
        // test.
        c.line->type("n\r");
        for (int i = 0; i < 5; ++i) put_line_paged(*c, "line");
        // Without suppression in place the rest of the case would prove nothing, so the test stops
        // here.
        ASSERT_TRUE(c->term.output_suppressed) << k.name;
        flush_output(*c);
        // Remembering the length separates the listing from what the prompt adds, which has to
        // begin on a new line.
        std::size_t before = c.line->output().size();
        k.prompt(*c);
        flush_output(*c);
        EXPECT_FALSE(c->term.output_suppressed) << k.name;
        EXPECT_EQ(c.line->output().substr(before), k.shown) << k.name;
    }
}

}  // namespace
}  // namespace zq::io
