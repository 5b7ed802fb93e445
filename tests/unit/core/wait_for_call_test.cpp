/*
 * Runs the wait for a call through its ways of ending: a ringing modem, the sysop at the console,
 * a front end's caller, a return from a door and the daily exit. Modem events are scheduled
 * beforehand at times on the test clock, so minutes of waiting pass without real delay. What the
 * screen showed during the wait is copied inside those scheduled events, because later output
 * overwrites it. The parsing of a door's file and the repack hour are plain functions and are
 * checked from tables.
 */
#include "core/wait_for_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/answer.h"
#include "core/door_resume.h"
#include "fake_modem.h"
#include "node/exit.h"
#include "platform/key_decoder.h"
#include "text_matchers.h"

namespace zq::core {
namespace {

using testing::ModemNode;

// The two commands that reset the modem, in the order they are sent. S0=0 turns automatic
// answering off while the line is hung up, and S0=1 in the second turns it on again for the first
// ring.
constexpr const char* kOnHook = "ATS0=0HM";
constexpr const char* kInit = "AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0";

// A drop file as a door leaves it: lines 1, 2, 10 and 20 matter here.
std::string door_file(const std::string& port, const std::string& rate, const std::string& name,
                      const std::string& graphics) {
    std::string text;
    // All 35 lines are written, since a file that is cut short is refused. Lines that do not
    // matter here hold \" N\".
    for (int line = 1; line <= 35; ++line) {
        std::string value = " N";
        if (line == 1) value = port;
        if (line == 2) value = rate;
        if (line == 10) value = name;
        if (line == 20) value = graphics;
        text += value + "\r\n";
    }
    return text;
}

int exit_code_of(Node& node) {
    try {
        wait_for_call(node);
    } catch (const ProgramExit& exit) {
        return exit_status(exit.code);
    }
    // -1 means that the wait returned with a call. It cannot be confused with a normal exit, whose
    // status is 0.
    return -1;
}

TEST(WaitForCall, AnswersARingingCallAtItsConnectRate) {
    ModemNode m;
    std::int64_t start = m.now();
    std::string received;
    std::string idle_top;
    // The ring comes after a minute and the connection 140 seconds later. Each event copies a
    // screen row first, so the idle line and the received text can be checked after the call has
    // replaced them.
    m.modem->at(start + 60'000, [&] {
        idle_top = m.screen_row(0);
        m.modem->say("\r\nRING\r\n");
    });
    m.modem->at(start + 200'000, [&] {
        received = m.screen_row(2);
        m.modem->connect("CONNECT 2400");
    });
    m.modem->caller_reply("Do You Want Graphics (y/N)? ", "y\r");
    wait_for_call(*m);

    EXPECT_EQ(idle_top.substr(0, 24), "ZQ-BBS: Waiting for Call");   // not yet covered by the waiting screen
    EXPECT_EQ(received.substr(34, 10), "Rcvd: RING");
    EXPECT_EQ(m.modem->commands, (std::vector<std::string>{kOnHook, kInit}));
    EXPECT_TRUE(m->call.carrier);
    EXPECT_FALSE(m->call.local_session);
    // The index stands for the rate in the CONNECT text: 1200 is 1, 2400 is 2 and 9600 is 4 in
    // these tests.
    EXPECT_EQ(m->call.rate_index, 2);
    EXPECT_EQ(m.modem->rate, 2400u);
    EXPECT_TRUE(m->term.ansi_on);
    EXPECT_EQ(m->session.call_start_text.size(), 24u);
    EXPECT_THAT(m.modem->to_caller, ::testing::HasSubstr("On Line"));
}

TEST(WaitForCall, SpaceAtTheConsoleLogsTheSysopOnWithTheLineBusy) {
    ModemNode m;
    // A pipe takes the place of the keyboard: the node reads from keys[0] and the test types into
    // keys[1].
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    m->console_device.keyboard = std::make_unique<platform::KeyboardInput>(keys[0]);
    // The space is already waiting when the wait begins.
    ASSERT_EQ(::write(keys[1], " ", 1), 1);
    // The sysop answers the graphics question once the modem has been taken off hook.
    m.modem->command_seen = [&](const std::string& line) {
        if (line == "ATH1M") {
            EXPECT_EQ(::write(keys[1], "n\r", 2), 2);
        }
    };
    wait_for_call(*m);
    // The keyboard object reads from keys[0], so it is destroyed before that descriptor is closed.
    m->console_device.keyboard.reset();
    ::close(keys[0]);
    ::close(keys[1]);

    // ATH1M is the last command, so the line stays off hook and callers get a busy signal during
    // the local session.
    EXPECT_EQ(m.modem->commands.back(), "ATH1M");
    EXPECT_TRUE(m->call.local_session);
    EXPECT_FALSE(m.modem->dtr);
    EXPECT_FALSE(m->term.ansi_on);
    EXPECT_EQ(m.screen_row(0), "Local Control");
    EXPECT_EQ(m.screen_row(4), "Do You Want Graphics (y/N)? n");
}

TEST(WaitForCall, SysopNextOnLogsOnLocallyAndCallsTheSysop) {
    ModemNode m;
    // Starts off so that the check below shows the local logon switching the keyboard on.
    m->console.keyboard_on = false;
    m->console.sysop_next = true;
    std::int64_t start = m.now();
    wait_for_call(*m);
    // The request is used up by this logon, so the next wait does not start another local session
    // from it.
    EXPECT_FALSE(m->console.sysop_next);
    EXPECT_TRUE(m->console.keyboard_on);
    EXPECT_EQ(m.modem->commands.back(), "ATH1M");
    EXPECT_GE(testing::count_of(m->console.transcript, "\a"), 80u);   // nobody came for 90 seconds
    EXPECT_GE(m.now() - start, 90'000);
}

TEST(WaitForCall, LeavingTerminalModeStartsTheWaitOver) {
    ModemNode m;
    // ALT-T, the four answers a new phone book asks for, ALT-B.
    for (std::uint16_t key : {0x1400, 0x0D, 0x0D, 0x0D, 0x0D, 0x3000}) m->console.local_keys.push_back(key);
    // The connection is set late enough for terminal mode to be left and the modem to be reset a
    // second time before it arrives.
    m.modem->at(m.now() + 100'000, [&] { m.modem->connect("CONNECT 9600"); });
    m.modem->caller_reply("Do You Want Graphics (y/N)? ", "\r");
    wait_for_call(*m);
    EXPECT_THAT(m->console.transcript, ::testing::HasSubstr("\rBBS Restart\n"));
    EXPECT_EQ(m.modem->count_commands(kOnHook), 2u);   // the modem was reset again
    EXPECT_EQ(m->call.rate_index, 4);
}

TEST(WaitForCall, ABlankedScreenWalksTheIdleMessageDownOnceAMinute) {
    ModemNode m;
    // The screen goes blank after 300 seconds. The samples at 340 and 400 seconds are one minute
    // apart, and in that time the message moves from row 0 to row 2 and leaves row 0 empty.
    m->config.screen_blank_delay = 300;
    m->config.board_name = "TEST BOARD";
    std::int64_t start = m.now();
    std::string first_row0, first_row2, later_row0, later_row2;
    m.modem->at(start + 340'000, [&] {
        first_row0 = m.screen_row(0);
        first_row2 = m.screen_row(2);
    });
    m.modem->at(start + 400'000, [&] {
        later_row0 = m.screen_row(0);
        later_row2 = m.screen_row(2);
    });
    // A connection is needed to end the wait, otherwise wait_for_call would not return.
    m.modem->at(start + 500'000, [&] { m.modem->connect("CONNECT 1200"); });
    m.modem->caller_reply("Do You Want Graphics (y/N)? ", "\r");
    wait_for_call(*m);

    std::string message = idle_message("TEST BOARD");
    // Cutting at the first T, the start of the board name, drops the padding in front. The row
    // checks below compare the whole text with its padding.
    EXPECT_EQ(message.substr(message.find('T')), "TEST BOARD Idle - Screen Off - [Enter] to Display");
    EXPECT_EQ(first_row0, message);
    EXPECT_EQ(first_row2, "");
    EXPECT_EQ(later_row0, "");
    EXPECT_EQ(later_row2, message);
    EXPECT_EQ(m->call.rate_index, 1);
}

TEST(WaitForCall, TheDailyExitEndsTheProgramAtItsHour) {
    ModemNode m;
    m->config.auto_exit_hour = 14;   // the test clock starts at 13:51:59
    // The clock runs on from 13:51:59 inside the wait until the hour is reached. Minute 0 below
    // shows that the exit comes in the first minute of that hour.
    EXPECT_EQ(exit_code_of(*m), 98);
    EXPECT_EQ(platform::calendar(m.t.clock.local_seconds()).hour, 14);
    EXPECT_EQ(platform::calendar(m.t.clock.local_seconds()).minute, 0);
}

TEST(WaitForCall, AFrontEndsRateGivesTheIndexWithoutModemCommands) {
    struct Case {
        std::uint16_t rate;
        int index;
    } cases[] = {{2400, 2}, {19200, 5}, {38400, 6}};
    for (const auto& c : cases) {
        ModemNode m;
        m->config.front_end_mode = true;
        m->run.command_line_rate = c.rate;
        // Raises the carrier without a result text, as the call was already answered by the front
        // end. The rate therefore comes from the command line.
        m.modem->connect("");
        m.modem->caller_reply("Do You Want Graphics (y/N)? ", "\r");
        wait_for_call(*m);
        EXPECT_EQ(m->call.rate_index, c.index) << c.rate;
        EXPECT_TRUE(m.modem->commands.empty());
        EXPECT_THAT(m.modem->to_caller, ::testing::HasSubstr("Do You Want Graphics (y/N)? "));
    }

    // The front end's caller already gone: the node ends at once.
    ModemNode gone;
    gone->config.front_end_mode = true;
    gone->run.command_line_rate = 2400;
    // No connect was made for this node, so there is no carrier and it leaves with the normal
    // status 0.
    EXPECT_EQ(exit_code_of(*gone), 0);
}

TEST(WaitForCall, ResumesACallThatLeftForADoor) {
    ModemNode m;
    std::string path = m.t.folder.dir() + "DOOR01.SYS";
    { std::ofstream(path, std::ios::binary) << door_file("COM2:", "2400", "JOHN DOE", "GR"); }
    m.modem->connect("");
    wait_for_call(*m);
    EXPECT_TRUE(m->call.resumed_call);
    EXPECT_EQ(m->call.caller_name, "JOHN DOE");
    EXPECT_EQ(m->call.rate_index, 2);
    EXPECT_TRUE(m->term.ansi_on);
    // The file is removed once it has been used, so a later start does not resume the same call
    // again.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(m.modem->commands.empty());
    // The answer is already known from the GR in the file, so a returning caller is not asked
    // again.
    EXPECT_THAT(m.modem->to_caller, ::testing::Not(::testing::HasSubstr("Do You Want Graphics")));
}

TEST(DoorFile, OnlyAPlausibleNameAndANumericRateMakeAResume) {
    struct Case {
        std::string port, rate, name, graphics;
        bool resumes;
        bool local;
        int rate_index;
        char letter;
    } cases[] = {
        {"COM2:", "2400", "JOHN DOE", "GR", true, false, 2, 'G'},
        {"COM0:", " 300", "Mary-Ann Smith", "CG", true, true, 0, 'C'},
        {"COM1:", "19200", "JOHN DOE", "NG", true, false, 5, 'N'},
        {"COM1:", "38400", "JOHN DOE", "", true, false, 6, 0},
        {"COM1:", "2400X", "JOHN DOE", "GR", false, false, 0, 0},
        {"COM1:", "", "JOHN DOE", "GR", false, false, 0, 0},
        {"COM1:", "2400", "J0HN D0E", "GR", false, false, 0, 0},
        {"COM1:", "2400", "   ", "GR", false, false, 0, 0},
        {"COM1:", "2400", std::string(29, 'A'), "GR", false, false, 0, 0},
        {"COM1:", "2400", "JOHN;DEL *.*", "GR", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        auto resume = parse_door_file(door_file(c.port, c.rate, c.name, c.graphics));
        ASSERT_EQ(resume.has_value(), c.resumes) << c.rate << " " << c.name;
        // A refused file has no fields to compare; the values in those rows are only fillers.
        if (!resume) continue;
        EXPECT_EQ(resume->local_call, c.local);
        EXPECT_EQ(resume->rate_index, c.rate_index);
        EXPECT_EQ(resume->caller_name, c.name);
        EXPECT_EQ(resume->graphics, c.letter);
    }
    EXPECT_FALSE(parse_door_file("COM1:\r\n2400\r\n").has_value());   // cut short
    EXPECT_TRUE(parse_door_file("COM1:\n2400\n\n\n\n\n\n\n\nJOHN DOE\n").has_value());   // bare line feeds
}

// The time is written as hours times 100 plus minutes, so 230 is 02:30. It is due from 02:30 to
// the end of that hour and no longer at 03:00. 0 is not due at midnight, and 1300 is not due at
// 13:00, while 1159 is due at 11:59.
TEST(RepackTime, FiresAtItsHourOnceTheMinuteIsReached) {
    struct Case {
        std::int32_t time;
        int hour, minute;
        bool due;
    } cases[] = {
        {200, 2, 0, true},   // on the hour
        {200, 2, 59, true},  {230, 2, 29, false}, {230, 2, 30, true}, {230, 3, 0, false},
        {230, 1, 45, false}, {0, 0, 0, false},    {1300, 13, 0, false}, {1159, 11, 59, true},
    };
    for (const auto& c : cases) EXPECT_EQ(repack_due(c.time, c.hour, c.minute), c.due) << c.time << " " << c.hour;
}

}  // namespace
}  // namespace zq::core
