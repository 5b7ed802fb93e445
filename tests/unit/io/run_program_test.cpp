/*
 * Drives a node through a scripted caller's line and queued sysop keys to check how it runs
 * outside programs, guards the sysop's shell with a password, and copies caller output to a
 * capture log or printer file. Each case builds a fresh CallerLine, sets config and keys before
 * the call that reads them, then compares the line's output, the console, screen rows or files in
 * the temp folder. Caller output can stay pending, so a test that reads the line either flushes
 * first or relies on the call under test to send it. Files written by the started programs prove
 * that they ran.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "caller_line.h"
#include "io/caller_output.h"
#include "io/capture_prompt.h"
#include "io/run_program.h"
#include "io/sysop_shell.h"
#include "io/terminal_status.h"
#include "node/capture_log.h"
#include "test_files.h"
#include "text_matchers.h"

namespace zq::io {
namespace {

using testing::CallerLine;

TEST(RunProgram, ExitStatusAndArgumentsAsGiven) {
    CallerLine c;
    EXPECT_EQ(run_program(*c, {"/bin/sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(run_program(*c, {"true"}), 0);   // found on PATH
    // -1 lies outside the 0 to 255 a program can exit with, so a failed start cannot be mistaken
    // for a program's own status. An empty argument list gives the same result.
    EXPECT_EQ(run_program(*c, {c.t.folder.dir() + "no-such-program"}), -1);
    EXPECT_EQ(run_program(*c, {}), -1);
    // $$ is the shell's own process number, so the shell itself dies of signal 9 and the result is
    // 137.
    EXPECT_EQ(run_program(*c, {"/bin/sh", "-c", "kill -9 $$"}), 128 + 9);

    // Arguments reach the program untouched: no shell sees a caller's ";" or "$(...)".
    std::string out = c.t.folder.dir() + "args";
    // After `sh -c script` the next word becomes $0, so `out` names the file to write and "$@"
    // holds just the last three words. printf repeats its format for each of them.
    EXPECT_EQ(run_program(*c, {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a;b", "$(echo x)", "*"}), 0);
    EXPECT_EQ(zq::testing::read_text(out), "a;b|$(echo x)|*|");

    // A sysop's command line goes through the shell.
    EXPECT_EQ(run_command_line(*c, "exit 5"), 5);
    // The redirection belongs to the second echo alone, so the file holds "two" without "one".
    // That only works if a shell has parsed the `;` and the `>`.
    EXPECT_EQ(run_command_line(*c, "echo one; echo two > " + out), 0);
    EXPECT_EQ(zq::testing::read_text(out), "two\n");
}

TEST(RunProgram, PendingOutputGoesOutBeforeTheProgramRuns) {
    CallerLine c;
    put_text(*c, "Running...");
    // There is deliberately no flush before or after: the text can only be on the line because
    // run_program sent what was pending.
    run_program(*c, {"true"});
    EXPECT_EQ(c.line->output(), "Running...");
}

TEST(SysopShell, PasswordIsReadWithoutEchoAndChecked) {
    struct Case {
        const char* typed;
        bool runs;
    };
    // The stored password is upper case and both spellings pass, so case does not count. Enter
    // alone is refused like a wrong password.
    const Case cases[] = {{"secret\r", true}, {"SECRET\r", true}, {"wrong\r", false}, {"\r", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        CallerLine c;
        c->config.shell_password = "SECRET";
        // The line's output is compared as a whole further down, so no modem command may turn up
        // in it.
        c->config.modem_off_hook_string = "NONE";
        c->config.modem_on_hook_string = "NONE";
        c.sysop_types(k.typed);
        std::string marker = c.t.folder.dir() + "ran";
        sysop_shell(*c, "touch " + marker);
        EXPECT_EQ(std::filesystem::exists(marker), k.runs);
        EXPECT_EQ(c->console.transcript.find("Password Error") != std::string::npos, !k.runs);
        // Nothing of what was typed is shown on the console.
        for (int row = 0; row < 25; ++row) {
            // Without its first letter the pattern finds the password whether that letter is shown
            // in upper or lower case.
            EXPECT_THAT(c.screen_row(row), ::testing::Not(::testing::HasSubstr("ecret")));
            EXPECT_THAT(c.screen_row(row), ::testing::Not(::testing::HasSubstr("ECRET")));
        }
        EXPECT_THAT(c->console.transcript, ::testing::Not(::testing::HasSubstr("ecret")));
        EXPECT_THAT(c->console.transcript, ::testing::Not(::testing::HasSubstr("ECRET")));
        // The last notice to the caller may still be pending; without the flush the comparison
        // could miss it.
        flush_output(*c);
        if (k.runs) {
            EXPECT_EQ(c.line->output(),
                      "The Sysop is Shelling out of the BBS...  Please Wait.\r\n"
                      "The Sysop has Returned to the BBS.\r\n");
        } else {
            // After a refused password the caller is told nothing, as the shell notices are sent
            // only when the shell runs.
            EXPECT_EQ(c.line->output(), "");
        }
    }
}

TEST(SysopShell, WithoutACallerTheModemIsTakenOffHookMeanwhile) {
    CallerLine c;
    c->call.carrier = false;   // nobody on line; the modem still takes commands
    c->config.shell_password = "PW";
    // The configured string has no carriage return. It is added on sending, which is why "ATH1\r"
    // is expected. The two notices for the caller are absent because nobody is connected.
    c->config.modem_off_hook_string = "ATH1";
    c->config.modem_on_hook_string = "ATH0";
    c.sysop_types("pw\r");
    sysop_shell(*c, "true");
    // Back on hook is the modem reset's, after the shell.
    EXPECT_EQ(c.line->output(), "ATH1\r");
}

// The configured program is found as a program: a DOS name through the drive folders, a bare name
// on PATH; one that cannot be run is named on the console instead of leaving a shell's complaint.
TEST(SysopShell, TheProgramIsFoundOrReportedAsNotRunnable) {
    struct Case {
        const char* program;
        bool runs;
    };
    // The three refusals differ: COMMAND is not in the drive folder, no-such-program-here is not
    // on PATH, and NOTEXEC exists but has no execute permission.
    const Case cases[] = {
        {"C:\\TOOLS\\HELLO one two", true},   // found without regard to case, arguments kept
        {"C:\\TOOLS\\GREET", true},           // ".COM" added as DOS would
        {"sh -c exit", true},                   // on PATH
        {"C:\\COMMAND", false},
        {"no-such-program-here", false},
        {"C:\\TOOLS\\NOTEXEC", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.program);
        CallerLine c;
        c->config.shell_password = "PW";
        c->config.modem_off_hook_string = "NONE";
        // The folder on disk is lower case while the cases say TOOLS, so the search has to ignore
        // case in folder names as well as in the file name.
        auto tools = std::filesystem::path(c->host.drive_folder('C')) / "tools";
        std::filesystem::create_directories(tools);
        std::string marker = c.t.folder.dir() + "ran";
        for (const char* name : {"hello", "GREET.COM", "NOTEXEC"}) {
            // Each script writes its own arguments to the marker, so the marker shows both that
            // the program ran and what it was given.
            std::ofstream(tools / name) << "#!/bin/sh\necho \"$@\" > '" << marker << "'\n";
            std::filesystem::permissions(tools / name, std::string_view(name) == "NOTEXEC"
                                                           ? std::filesystem::perms::owner_read
                                                           : std::filesystem::perms::owner_all);
        }
        c.sysop_types("pw\r");
        sysop_shell(*c, k.program);
        // The message must quote the configured text as it stands, DOS path included, not the host
        // path it was looked up under.
        bool refused = c->console.transcript.find("Can't Run " + std::string(k.program) + "!") != std::string::npos;
        EXPECT_EQ(refused, !k.runs);
        // `sh -c exit` runs too but writes no marker, so only the C: programs are compared. GREET
        // has no arguments, and echo then writes a bare newline.
        if (k.runs && std::string_view(k.program).starts_with("C:")) {
            EXPECT_EQ(zq::testing::read_text(marker), std::string_view(k.program).ends_with("two") ? "one two\n" : "\n");
        }
    }
}

TEST(CaptureLog, CopiesWhatTheCallerIsSent) {
    CallerLine c;
    std::string path = c.t.folder.dir() + "CAPTURE.LOG";
    ASSERT_TRUE(start_capture(*c, path));
    // The log is held deny-all while open.
    EXPECT_FALSE(platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone}));
    put_line(*c, "Hello");
    set_colour(*c, kColourMenu);   // no ANSI: nothing sent, nothing captured
    close_capture_log(*c);
    EXPECT_EQ(zq::testing::read_text(path), "Hello\r\n");
    // Once the log is closed, later output no longer reaches the file, and a second close with no
    // log open leaves it as it was.
    put_line(*c, "after");
    close_capture_log(*c);
    EXPECT_EQ(zq::testing::read_text(path), "Hello\r\n");
}

TEST(CaptureLog, TheDialogue) {
    CallerLine c;
    std::string path = c.t.folder.dir() + "OLD.LOG";
    std::ofstream(path) << "old";
    // Refusing to overwrite asks again; an empty name ends the dialogue.
    c.sysop_types(path + "\rn" + "\r");
    open_capture_log(*c);
    EXPECT_FALSE(c->term.capture.active());
    EXPECT_EQ(zq::testing::read_text(path), "old");

    // "y" is taken as a single key with no Enter after it. The old contents are replaced rather
    // than added to, so the file ends up as "new" and not "oldnew".
    c.sysop_types(path + "\ry");
    open_capture_log(*c);
    EXPECT_TRUE(c->term.capture.active());
    put_text(*c, "new");
    close_capture_log(*c);
    EXPECT_EQ(zq::testing::read_text(path), "new");
    EXPECT_EQ(c.screen_row(8), "");   // the window is gone again
}

TEST(PrinterOutput, PrintsToAFileWhileTheSwitchIsOn) {
    CallerLine c;
    std::string printer = c.t.folder.dir() + "LPT1";
    // printer_number indexes lpt directly: number 1 uses lpt[1], with no shift to zero. An
    // ordinary file takes the printer's place.
    c->host.lpt[1] = printer;
    c->config.printer_number = 1;
    put_line(*c, "not printed");
    c->console.printer_on = true;
    put_line(*c, "printed");
    // The switch goes off before the flush, yet "printed" must still be in the file: what counts
    // is its state when the line was put.
    c->console.printer_on = false;
    flush_output(*c);
    EXPECT_EQ(zq::testing::read_text(printer), "printed\r\n");
}

TEST(TerminalStatus, TheBottomRow) {
    CallerLine c;
    c.line->set_carrier(false);
    // 2400, 'N', 8 and 1 are run together as "2400N81", and the two flags show as "Sound:On" and
    // "Echo Off". "Offline" comes from the carrier dropped above, not from this struct.
    TerminalModeStatus status{2400, 'N', 8, 1, true, false};
    terminal_status_line(*c, status);
    EXPECT_EQ(c.screen_row(24),
              " \xB2ZQ-BBS V3.2A  Terminal Mode \xB2Help:F1\xB2" "Baud:2400N81\xB2Sound:On \xB2"
              "Echo Off\xB2Offline\xB2");
    // A screen cell keeps its character in the low byte and its attribute in the high byte, hence
    // the shift.
    EXPECT_EQ(c->screen.cell(24, 1) >> 8, 0x40);
    EXPECT_EQ(c.screen_row(0), "ZQ-BBS Terminal Mode. Depress ALT-B to return to BBS, \"F1\" for Help.");
    EXPECT_EQ(c->screen.cursor_row(), 1);

    // Terminal output scrolls above the status line.
    for (int i = 0; i < 40; ++i) c->term.mirror.feed("text\r\n");
    // Each line ends with a line feed, so after forty of them the cursor waits on the empty row 23
    // and the last text stands one row above it.
    EXPECT_EQ(c.screen_row(22), "text");
    EXPECT_EQ(c.screen_row(24).substr(0, 9), " \xB2ZQ-BBS ");
}

}  // namespace
}  // namespace zq::io
