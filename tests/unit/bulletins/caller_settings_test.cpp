/*
 * Exercises the settings a caller can change during a call, and the reset that prepares a node for
 * the next one, over a scripted caller line. reply_to queues an answer for the moment a prompt
 * appears, and the function under test then runs against the node. flush_output must come before
 * the transcript is read, so that buffered output is in it. The tests compare the transcript, the
 * node's fields and, for the port rate, the rate the line received.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "caller_line.h"
#include "bulletins/caller_settings.h"
#include "io/caller_output.h"
#include "text_matchers.h"

namespace zq::bulletins {
namespace {

using testing::CallerLine;

TEST(CallerSettings, ScreenLength) {
    struct Case {
        std::vector<const char*> answers;
        int length;
        int questions;
    };
    // An answer that is out of range or not a number costs one more question: "5" is refused and
    // "12" is the lowest accepted, so that case asks twice.
    const Case cases[] = {
        {{"30"}, 30, 1},
        {{"0"}, 24, 1},          // 0 keeps the old length
        {{""}, 24, 1},
        {{"5", "12"}, 12, 2},    // below 12 asks again
        {{"101", "100"}, 100, 2},
        {{"?", "40"}, 40, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answers.front());
        CallerLine c;
        for (const char* answer : k.answers)
            c.line->reply_to("(12-100): ", std::string(answer) + "\r");
        ask_screen_length(*c);
        io::flush_output(*c);
        EXPECT_EQ(c->term.screen_length, k.length);
        EXPECT_EQ(static_cast<int>(testing::count_of(c.line->output(), "Enter Number of Lines on Your Display (12-100): ")),
                  k.questions);
    }
    // Without a carrier nobody can answer, so the question must end by itself with the old length
    // instead of repeating.
    CallerLine gone;
    gone.line->set_carrier(false);
    ask_screen_length(*gone);
    EXPECT_EQ(gone->term.screen_length, 24);
}

TEST(CallerSettings, GraphicsToggleAndVersion) {
    CallerLine c;
    toggle_graphics(*c);
    EXPECT_TRUE(c->term.ansi_on);
    toggle_graphics(*c);
    EXPECT_FALSE(c->term.ansi_on);
    show_version(*c, WaitForEnter::No);
    io::flush_output(*c);
    EXPECT_EQ(c.line->output(), "Graphics On\r\nGraphics Off\r\nZQ-BBS Version: 3.2A [05/21/91]\r\n");

    CallerLine waits;
    waits.line->reply_to("Depress [Enter]", "\r");
    show_version(*waits, WaitForEnter::Yes);
    EXPECT_EQ(waits.line->input_left(), 0u);
}

TEST(CallerSettings, HelpScreens) {
    CallerLine c;
    // The key "f" finds HELPF, so keys are raised to upper case before the file name is built.
    std::ofstream(c.t.folder.dir() + "HELPF") << "Help on files\r\n";
    const std::string prompt = "Depress Key You Need Help On, or [Enter] to Quit: ";
    c.line->reply_to(prompt, "f");
    c.line->reply_to(prompt, "/");   // no file name can be made of it
    c.line->reply_to(prompt, "z");
    c.line->reply_to(prompt, "\r");
    help_screens(*c);
    io::flush_output(*c);
    const std::string& out = c.line->output();
    EXPECT_THAT(out, ::testing::HasSubstr("Help on files\r\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("\r\nCant find HELP/!"));
    EXPECT_THAT(out, ::testing::HasSubstr("\r\nCant find HELPZ!"));
    // Three keys and the final Enter make four prompts; a missing file does not end the loop.
    EXPECT_EQ(testing::count_of(out, prompt), 4u);
}

TEST(CallerSettings, ResetForANewCall) {
    CallerLine c;
    c->term.prompt_bell = 7;
    c->term.line_feeds = 0;
    c->term.backspace_char = 127;
    c->term.screen_length = 60;
    c->term.output_aborted = true;
    c->term.stacked_input = "left;over";
    c->call.caller_level = 10;
    c->call.record_number = 12;
    c->call.caller_name = "JOHN DOE";
    c->limits.seconds_used_earlier = 500;
    c->user.password_length = 6;
    reset_call_state(*c);
    EXPECT_EQ(c->user.password_length, 0u);
    EXPECT_EQ(c->term.prompt_bell, 0);
    EXPECT_EQ(c->term.line_feeds, 10);
    EXPECT_EQ(c->term.backspace_char, 8);
    EXPECT_EQ(c->term.enter_char, 13);
    EXPECT_EQ(c->term.screen_length, 24);
    EXPECT_FALSE(c->term.output_aborted);
    EXPECT_EQ(c->term.stacked_input, "");
    EXPECT_EQ(c->call.caller_level, 1);
    EXPECT_EQ(c->call.record_number, 0);
    // An idle node's name is one space, not an empty string, and write_stats refuses to record a
    // call under it.
    EXPECT_EQ(c->call.caller_name, " ");
    EXPECT_EQ(c->limits.seconds_used_earlier, 0);

    // A call that resumes after a door keeps its caller's name.
    c->call.caller_name = "JOHN DOE";
    c->call.resumed_call = true;
    reset_call_state(*c);
    EXPECT_EQ(c->call.caller_name, "JOHN DOE");
}

TEST(CallerSettings, PortRates) {
    const std::pair<int, std::uint32_t> cases[] = {{0, 300}, {1, 1200}, {2, 2400}, {3, 4800},
                                                   {4, 9600}, {5, 19200}, {6, 38400}};
    for (auto [index, rate] : cases) {
        // A fresh line for each index keeps an earlier rate from hiding a call that sets nothing.
        CallerLine c;
        EXPECT_TRUE(set_port_rate(*c, index));
        EXPECT_EQ(c.line->rate(), rate);
        EXPECT_EQ(c->com.current_rate, rate);
    }
    CallerLine c;
    EXPECT_FALSE(set_port_rate(*c, 7));
    EXPECT_FALSE(set_port_rate(*c, -1));
    // Indexes outside 0 to 6 are refused without touching the line, so its rate stays 0.
    EXPECT_EQ(c.line->rate(), 0u);
}

}  // namespace
}  // namespace zq::bulletins
