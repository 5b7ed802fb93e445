/*
 * Sends the sysop's hot keys to the node and checks their effect on the call, the caller's record,
 * the local screen and the modem line. Most tests call sysop_key with a bare scan code, while
 * those about input order queue keys and let a poll or a read find them. Many keys act differently
 * with a caller on line than between calls, so OnLine and a waiting board are used side by side.
 * Keys that end the program do so by throwing ProgramExit, which exit_code_of turns into a status
 * that can be compared.
 */
#include "console/sysop_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "console/exit_box.h"
#include "fake_modem.h"
#include "console_board.h"
#include "io/caller_input.h"
#include "io/time_limit.h"
#include "node/config_defaults.h"
#include "node/console_poll.h"
#include "node/exit.h"
#include "text_matchers.h"

namespace zq::console {
namespace {

// Keyboard scan codes. In the key queue they sit in the high byte above a zero low byte, which
// keeps them apart from typed characters; sysop_key takes the scan code by itself.
constexpr std::uint8_t kAltR = 19, kAltT = 20, kAltO = 24, kAltP = 25, kAltS = 31, kAltD = 32, kAltH = 35,
                       kAltL = 38, kAltZ = 44, kAltX = 45, kAltC = 46, kAltB = 48, kAltN = 49, kHome = 71, kUp = 72,
                       kPageUp = 73, kDown = 80, kPageDown = 81;

// The call is two minutes old and has 1000 seconds left, and the expected values below are offsets
// from now. Limits are indexed by level - 1, so entry 4 gives level 5 its 60 minutes.
struct OnLine : testing::ConsoleBoard {
    std::int64_t now = 0;
    OnLine() {
        now = t.clock.local_seconds();
        caller("JOHN DOE");
        t->call.call_start = now - 120;
        t->call.time_allowance = now + 1000;
        t->config.level_time_limit[4] = 60;
    }
};

// Gives the process status if the action ends the program and nothing if it returns, so a test can
// tell an exit with status 0 from no exit. Other exceptions pass through and fail the test.
std::optional<int> exit_code_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const core::ProgramExit& exit) {
        return exit_status(exit.code);
    }
    return std::nullopt;
}

TEST(SysopKeys, EveryKeyOfTheTable) {
    struct Case {
        std::uint8_t scan;
        std::optional<SysopAction> action;
    };
    // Several keys can share one action: 59 and 60 both give help, and the macro keys lie in
    // separate ranges, tried here mostly at their ends. Codes without an action, 0 and 255 among
    // them, must give nothing and not a default action.
    const Case cases[] = {
        {59, SysopAction::Help},           {60, SysopAction::Help},          {104, SysopAction::Shell},
        {105, SysopAction::UserProgram},   {kAltS, SysopAction::SysopAvailable}, {kAltP, SysopAction::Printer},
        {kAltL, SysopAction::Logging},     {kAltC, SysopAction::Chat},       {kAltD, SysopAction::DelayedExit},
        {kAltX, SysopAction::ImmediateExit}, {33, SysopAction::LogFile},     {kAltT, SysopAction::TerminalMode},
        {kHome, SysopAction::Keyboard},    {kUp, SysopAction::IncreaseTime}, {kDown, SysopAction::DecreaseTime},
        {kPageUp, SysopAction::IncreaseAccess}, {kPageDown, SysopAction::DecreaseAccess},
        {kAltB, SysopAction::AskToFinish}, {kAltZ, SysopAction::ResetTimeUsed}, {kAltN, SysopAction::SysopNext},
        {kAltR, SysopAction::ReloadConfig}, {kAltO, SysopAction::ForceOff},  {kAltH, SysopAction::HangUp},
        {61, SysopAction::Macro},          {68, SysopAction::Macro},         {86, SysopAction::Macro},
        {103, SysopAction::Macro},         {113, SysopAction::Macro},        {50, std::nullopt},
        {0, std::nullopt},                 {57, std::nullopt},               {255, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sysop_action_for(c.scan), c.action) << int(c.scan);
}

TEST(SysopKeys, SwitchesToggle) {
    struct Case {
        std::uint8_t scan;
        bool ConsoleState::*flag;
    };
    const Case cases[] = {
        {kAltS, &ConsoleState::sysop_available}, {kAltL, &ConsoleState::logging_on},
        {kAltP, &ConsoleState::printer_on},      {kHome, &ConsoleState::keyboard_on},
        {kAltD, &ConsoleState::delayed_exit},
    };
    for (const Case& c : cases) {
        OnLine b;
        // The starting value is read and not assumed, since the switches do not all begin in the
        // same state. The second press must bring that value back.
        bool before = b->console.*c.flag;
        sysop_key(*b, c.scan);
        EXPECT_EQ(b->console.*c.flag, !before) << int(c.scan);
        sysop_key(*b, c.scan);
        EXPECT_EQ(b->console.*c.flag, before) << int(c.scan);
    }
    OnLine b;
    // This is the one case where the switch does not turn: the printer stays off after the key.
    b->config.printer_number = 0;        // no printer: nothing to switch on
    sysop_key(*b, kAltP);
    EXPECT_FALSE(b->console.printer_on);
    sysop_key(*b, kAltN);
    EXPECT_TRUE(b->console.sysop_next);
    sysop_key(*b, kAltD);
    EXPECT_EQ(b.text_at(21, 35, 4), "DLX ");   // the status area shows the key's effect
}

TEST(SysopKeys, TimeKeysOnLineAndWhileWaiting) {
    OnLine b;
    sysop_key(*b, kUp);
    // One press adds 300 seconds, 1000 + 300 = 1300. The two presses of Down then take off 600,
    // leaving 700. The caller is told of an increase only.
    EXPECT_EQ(b->call.time_allowance, b.now + 1300);
    EXPECT_EQ(b.line->take_output(), "\r\nYour time limit has been increased by 5 minutes-continue");
    sysop_key(*b, kDown);
    sysop_key(*b, kDown);
    EXPECT_EQ(b->call.time_allowance, b.now + 700);
    EXPECT_EQ(b.line->take_output(), "");

    testing::ConsoleBoard waiting;
    waiting.waiting();
    // With nobody on line there is no allowance to change, so the value must come through
    // untouched.
    waiting->call.time_allowance = 5000;
    sysop_key(*waiting, kUp);
    EXPECT_EQ(waiting->call.time_allowance, 5000);
    EXPECT_EQ(waiting.text_at(0, 0, 10), " BBS Name:");   // the waiting screen was drawn instead
}

TEST(SysopKeys, AccessKeys) {
    struct Case {
        int level;
        std::uint8_t scan;
        int level_after;
        const char* told;
    };
    // Levels stay between 0 and 10. A rise is announced to the caller, a fall is not, and at 10
    // Page Up no longer changes the level. The stats page remains 0 in every case, since paging up
    // from the first page has nowhere to go.
    const Case cases[] = {
        {5, kPageUp, 6, "\r\nYour access level has been increased-continue"},
        {9, kPageUp, 10, "\r\nYour access level has been increased-continue"},
        {10, kPageUp, 10, ""},   // pages the recent callers instead
        {5, kPageDown, 4, ""},
        {0, kPageDown, 0, ""},
    };
    for (const Case& c : cases) {
        OnLine b;
        b.write_recent_callers(40);
        b->call.caller_level = c.level;
        // The level is held both in the call and in the user record. Both start equal here, and
        // the key must move them together or the saved record would disagree with the running
        // call.
        b->user.record.level = static_cast<std::uint8_t>(c.level);
        sysop_key(*b, c.scan);
        EXPECT_EQ(b->call.caller_level, c.level_after) << c.level << " " << int(c.scan);
        EXPECT_EQ(b->user.record.level, c.level_after);
        EXPECT_EQ(b.line->output(), c.told);
        EXPECT_EQ(b->console.stats_page, 0);
    }
}

TEST(SysopKeys, PagingWhileWaiting) {
    testing::ConsoleBoard b;
    b.waiting();
    b.write_recent_callers(100);
    // Two presses more than needed: the page number stops at 4. Pages count from 0 and hold 18
    // callers, so page 4 begins with 4 * 18 + 1 = 73 and page 3 with 55.
    for (int i = 0; i < 6; ++i) sysop_key(*b, kPageDown);
    EXPECT_EQ(b->console.stats_page, 4);
    EXPECT_EQ(b.text_at(1, 51, 16), " 73 2-CALLER 73 ");
    sysop_key(*b, kPageUp);
    EXPECT_EQ(b->console.stats_page, 3);
    EXPECT_EQ(b.text_at(1, 51, 16), " 55 2-CALLER 55 ");
}

TEST(SysopKeys, WithTheKeyboardOffOnlyHotKeysAct) {
    OnLine b;
    // The hot key is queued between two plain keys to show that the poll drops the plain ones on
    // both sides of it, yet still carries out the key in the middle.
    b->console.keyboard_on = false;
    b.sysop_types("x");
    b.sysop_presses(kUp);
    b.sysop_types("y");
    EXPECT_FALSE(console_poll(*b));
    EXPECT_TRUE(b->console.local_keys.empty());
    EXPECT_EQ(b->call.time_allowance, b.now + 1300);

    // Home gives the keyboard back to the caller's input.
    b.sysop_presses(kHome);
    b.sysop_types("k");
    EXPECT_EQ(io::get_key(*b, io::KeyMode::Wait), 'k');
}

TEST(SysopKeys, TheExitBoxAnsweredNoLeavesTheScreenAsItWas) {
    // Enter counts as no. If two answers are waiting the later one decides, so a y followed by n
    // does not end the program.
    for (const char* answer : {"n", "\r", "yn"}) {
        OnLine b;
        // Every row gets its own letter and an unusual colour, so a row put back in the wrong
        // place, or with the wrong attribute, shows in the comparison.
        for (int row = 0; row < 25; ++row)
            b->screen.write_text(row, 0, std::string(80, static_cast<char>('a' + row)), 0x1A);
        b->screen.set_cursor(3, 4);
        // The bytes are copied into a vector, because the comparison needs the contents from
        // before the box was drawn.
        std::vector<std::uint8_t> before(b->screen.bytes().begin(), b->screen.bytes().end());
        b.sysop_types(answer);
        EXPECT_EQ(exit_code_of([&] { confirm_exit(*b); }), std::nullopt) << answer;
        EXPECT_EQ(std::vector<std::uint8_t>(b->screen.bytes().begin(), b->screen.bytes().end()), before) << answer;
        EXPECT_EQ(b->screen.cursor_row(), 3);
        EXPECT_EQ(b->screen.cursor_column(), 4);
        // Nothing may be written to the user file unless the exit really takes place.
        EXPECT_TRUE(b.users().empty());
    }
}

TEST(SysopKeys, TheExitBoxAnsweredYesSavesTheCallerAndEndsWith99) {
    for (const char* answer : {"y", "nY"}) {
        OnLine b;
        b->limits.seconds_used_earlier = 300;
        b.sysop_types(answer);
        EXPECT_EQ(exit_code_of([&] { sysop_key(*b, kAltX); }), 99) << answer;
        EXPECT_THAT(b->console.transcript, ::testing::HasSubstr("ALT-X Shutdown Request"));
        ASSERT_EQ(b.users().size(), 1u);
        EXPECT_EQ(b.users()[0].name.text(), "JOHN DOE");
        // 300 seconds used earlier plus the 120 of this call.
        EXPECT_EQ(b.users()[0].seconds_today, 420u);
    }
}

TEST(SysopKeys, TheExitBox) {
    OnLine b;
    draw_exit_box(*b);
    // The frame is 48 cells wide, two corners around 46 line characters, and reaches from row 5 to
    // row 10.
    EXPECT_EQ(b.text_at(5, 17, 48), "\xC9" + std::string(46, '\xCD') + "\xBB");
    EXPECT_EQ(b.text_at(7, 17, 48), "\xBA           Program Exit Requested...          \xBA");
    EXPECT_EQ(b.text_at(8, 17, 48), "\xBA            Are You Sure (y/N)?               \xBA");
    EXPECT_EQ(b.text_at(10, 17, 48), "\xC8" + std::string(46, '\xCD') + "\xBC");
    EXPECT_EQ(b.attribute_at(7, 30), 0x0E);
    EXPECT_EQ(b->screen.cursor_row(), 9);
    EXPECT_EQ(b->screen.cursor_column(), 52);
}

TEST(SysopKeys, DelayedExitKeyBetweenCallsEndsNormally) {
    testing::ConsoleBoard b;
    b.waiting();
    // With no caller to wait for, the delayed exit happens at once and has status 0, unlike the 99
    // of ALT-X.
    EXPECT_EQ(exit_code_of([&] { sysop_key(*b, kAltD); }), 0);
    EXPECT_THAT(b->console.transcript, ::testing::HasSubstr("Normal Exit"));
}

TEST(SysopKeys, ResetTimeUsedAndForceOff) {
    OnLine b;
    // The time used is held in the limits and in the record. The reset has to clear both,
    // otherwise the old figure would return with the next save or the next check.
    b->limits.seconds_used_earlier = 900;
    b->user.record.seconds_today = 900;
    b->user.record.bonus_today = 45;
    b->call.caller_level = 5;
    sysop_key(*b, kAltZ);
    EXPECT_EQ(b->limits.seconds_used_earlier, 0);
    EXPECT_EQ(b->user.record.seconds_today, 0u);
    EXPECT_EQ(b->call.call_start, b.now);
    // The new allowance runs from now: 60 minutes for level 5 plus the bonus of 45 seconds, 3645
    // seconds in all.
    EXPECT_EQ(b->call.time_allowance, b.now + 60 * 60 + 45);
    EXPECT_EQ(b.line->take_output(), "\r\nYour total time used today has been reset");
    ASSERT_EQ(b.users().size(), 1u);            // written while on line

    // Turned on so that the time check applies. ALT-O leaves no time remaining, which the status
    // area shows at once, and check_time_limit then tells the caller and ends the call.
    b->limits.time_check_on = true;
    sysop_key(*b, kAltO);
    EXPECT_EQ(b.text_at(23, 55, 9), "00:00:00 ");
    EXPECT_EQ(io::check_time_limit(*b), 0);
    EXPECT_FALSE(b->call.connected());
    EXPECT_THAT(b.line->output(), ::testing::HasSubstr("Your Time Limit has been Exceeded for Today"));
}

TEST(SysopKeys, HangUpSavesTheCallerAndDropsTheLine) {
    OnLine b;
    b.line->drop_carrier_after_output(1);     // the modem lets go at the on-hook command
    sysop_key(*b, kAltH);
    EXPECT_FALSE(b->call.connected());
    ASSERT_EQ(b.users().size(), 1u);
    // The waiting screen has taken the place of the caller's text on the local display.
    EXPECT_EQ(b.text_at(0, 0, 10), " BBS Name:");
}

TEST(SysopKeys, AskToFinishAndTerminalMode) {
    OnLine b;
    sysop_key(*b, kAltB);
    EXPECT_EQ(b.line->take_output(), "\r\nSystem Needed: Please try and finish soon-continue");
    sysop_key(*b, kAltT);   // not while a caller is on line
    EXPECT_FALSE(b->console.terminal_mode);
    EXPECT_EQ(b.line->take_output(), "");
}

TEST(SysopKeys, ChatUntilEitherSideQuits) {
    struct Case {
        const char* caller_types;
        const char* sysop_types;
        const char* shown;
    };
    // The quit command is accepted in either case and from either side. In the second case the
    // sysop's keys are handled before the caller's line, so the sysop's text and quit command end
    // the chat.
    const Case cases[] = {
        {"hello sysop\r//QUIT\r", "", "hello sysop"},
        {"hello sysop\r", "hi there\r//quit\r", "hi there"},   // the sysop's keys come first
    };
    for (const Case& c : cases) {
        OnLine b;
        // Both switches start off, so finding them on afterwards shows that the chat itself turned
        // them on.
        b->console.keyboard_on = false;
        b->console.sysop_available = false;
        b.line->type(c.caller_types);
        b.sysop_types(c.sysop_types);
        b->call.time_allowance = b.now + 1000;
        sysop_key(*b, kAltC);
        const std::string& sent = b.line->output();
        // The interruption notice must be the first thing sent, while the exit text may stand
        // anywhere after it.
        EXPECT_EQ(sent.rfind("\r\nThe Sysop is Interrupting You", 0), 0u) << sent;
        EXPECT_THAT(sent, ::testing::HasSubstr(c.shown)) << sent;
        EXPECT_THAT(sent, ::testing::HasSubstr("\r\nExit Chat Mode"));
        EXPECT_FALSE(b->console.chat_mode);
        EXPECT_FALSE(b->chat_screen.split);
        EXPECT_TRUE(b->console.keyboard_on);
        EXPECT_TRUE(b->console.sysop_available);
        EXPECT_TRUE(b->call.connected());
    }
}

TEST(SysopKeys, ChatGivesTheMinutesBack) {
    OnLine b;
    b->call.time_allowance = b.now + 1000;
    // The quit command arrives after 150 seconds of chat. Only whole minutes are given back, so
    // the allowance grows by 120 and the other 30 seconds are lost to the caller.
    b.line->type_at(b.t.clock.monotonic_ms() + 150'000, "//QUIT\r");
    sysop_key(*b, kAltC);
    EXPECT_EQ(b->call.time_allowance, b.now + 1000 + 120);
}

TEST(SysopKeys, ReloadTakesTheFileOrKeepsTheRunningConfiguration) {
    OnLine b;
    auto lines = core::default_configuration_lines();
    lines[64] = "EDITED BOARD";            // line 65
    // The path must lead to this board's folder, or the reload would look for the statistics
    // somewhere else.
    lines[51] = b->config.bbs_path;        // line 52, where STATS.BBS is
    b.write(b.path("ZQ-BBS.CFG"), core::join_configuration_lines(lines));
    b->run.config_file_name = "ZQ-BBS.CFG";
    // The node first reads a file without callers. The second write changes the disk only, so
    // CALLER 3 can appear in memory only if the reload reads the file again.
    b.write_recent_callers(0);
    b.write_recent_callers_file_only(3);   // another node's calls since start-up
    sysop_key(*b, kAltR);
    EXPECT_EQ(b->config.board_name, "EDITED BOARD");
    EXPECT_TRUE(b->console.waiting_screen_stale);   // on line: drawn when the node next waits
    EXPECT_EQ(b->stats.record.recent_callers[2], formats::recent_caller_entry(2, "CALLER 3"));   // reloaded too

    // A file that fails keeps the running configuration; the sysop's key ends the wait on its reason.
    b->run.config_file_name = "MISSING.CFG";
    // This key is needed because the reload waits after showing why it failed. The empty queue at
    // the end shows that the key was taken for that wait.
    b.sysop_types("x");
    sysop_key(*b, kAltR);
    EXPECT_EQ(b->config.board_name, "EDITED BOARD");
    EXPECT_TRUE(b->console.local_keys.empty());
}

// A shell started between calls leaves the modem on hook and initialised for the next caller.
TEST(SysopKeys, AShellBetweenCallsResetsTheModemAfterwards) {
    testing::ModemNode m;
    m->config.shell_password = "PW";
    m->config.shell_program = "true";
    // Typed in lower case although the password is set in capitals.
    for (char c : std::string_view("pw\r")) m->console.local_keys.push_back(static_cast<std::uint8_t>(c));
    sysop_key(*m, 105);   // ALT-F2
    // The list is compared whole, so an extra command or a different order fails. ATH1 takes the
    // line off hook, ATS0=0 with H turns automatic answering off and hangs up, and the last
    // command sets S0=1 so that the modem answers again. That one has to come last, or the node
    // would not pick up the next call.
    EXPECT_EQ(m.modem->commands, (std::vector<std::string>{"ATH1M", "ATS0=0HM", "AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0"}));
}

}  // namespace
}  // namespace zq::console
