/*
 * Checks how the words of the command line become settings, and that the exit functions leave with
 * the right status and console text. Parsing is a plain function from a list of words to a
 * CommandLine, tested from a table. The exit functions do not return: they throw ProgramExit, so
 * the status is read from the caught exception.
 */
#include <gtest/gtest.h>

#include "core/startup.h"
#include "node/exit.h"
#include "node/node.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::core {
namespace {

struct CommandLineCase {
    // The list includes the program name, so the configuration file is the second entry and option
    // words begin with the third.
    std::vector<std::string> args;
    // With the program name alone this is the default, ZQ-BBS.CFG.
    std::string config;
    // Goes up by one for each DEBUG word in either case, so \"DEBUG\" and \"debug\" together give
    // 2.
    int debug;
    bool details;
    // Taken from the leading digits of a word, so \"9600baud\" gives 9600 while \"x12\" changes
    // nothing. LOCAL sets it to 9999.
    std::uint16_t rate;
    // Kept apart from the rate: LOCAL followed by 38400 leaves the rate at 38400 and this still
    // true.
    bool local;
};

TEST(CommandLine, Words) {
    const CommandLineCase cases[] = {
        {{"zq-bbs"}, "ZQ-BBS.CFG", 0, false, 0, false},
        // One argument names the file; no words are looked at.
        {{"zq-bbs", "LOCAL"}, "LOCAL", 0, false, 0, false},
        {{"zq-bbs", "NODE2.CFG", "local"}, "NODE2.CFG", 0, false, 9999, true},
        {{"zq-bbs", "A.CFG", "2400"}, "A.CFG", 0, false, 2400, false},
        {{"zq-bbs", "A.CFG", "9600baud", "details"}, "A.CFG", 0, true, 9600, false},
        // DEBUG clears any rate, LOCAL stays set.
        {{"zq-bbs", "A.CFG", "LOCAL", "DEBUG"}, "A.CFG", 1, false, 0, true},
        {{"zq-bbs", "A.CFG", "DEBUG", "debug", "ND"}, "A.CFG", 2, false, 0, false},
        // Later words overwrite the rate; words without digits leave it.
        {{"zq-bbs", "A.CFG", "1200", "LOCAL"}, "A.CFG", 0, false, 9999, true},
        {{"zq-bbs", "A.CFG", "LOCAL", "38400"}, "A.CFG", 0, false, 38400, true},
        {{"zq-bbs", "A.CFG", "0", "x12"}, "A.CFG", 0, false, 0, false},
        // A huge number saturates instead of wrapping into some other rate.
        {{"zq-bbs", "A.CFG", "99999999999999999999"}, "A.CFG", 0, false, 0xFFFF, false},
    };
    for (const auto& c : cases) {
        // Names the failing row by its first option word, or by the configuration name when the
        // row has none.
        SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : c.config);
        CommandLine line = parse_command_line(c.args);
        EXPECT_EQ(line.config_file_name, c.config);
        EXPECT_EQ(line.debug_mode, c.debug);
        EXPECT_EQ(line.show_echo_lines, c.details);
        EXPECT_EQ(line.command_line_rate, c.rate);
        EXPECT_EQ(line.local_mode, c.local);
    }
}

TEST(ExitCode, EachWayOutEndsWithItsCode) {
    struct Case {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*leave)(Node&);
        const char* text;
        int status;
    };
    for (const Case& c : {
             Case{[](Node& n) { exit_shutdown(n); }, "ALT-X Shutdown Request", 99},
             Case{[](Node& n) { exit_auto(n); }, "Auto Exit Time Program Exit", 98},
             Case{[](Node& n) { exit_normal(n); }, "Normal Exit", 0},
             Case{[](Node& n) { exit_abnormal(n, ExitCode::ConfigurationMissing); }, "Abnormal Shutdown - Code 3", 3},
             Case{[](Node& n) {
                      // exit_program takes its status from run.exit_code, so the code has to be
                      // set before the call. UserFileError comes out as 6.
                      n.run.exit_code = ExitCode::UserFileError;
                      exit_program(n, "Error Exit");
                  },
                  "Error Exit", 6},
         }) {
        // A new node for each case keeps the exit code and console text of one case out of the
        // next.
        testing::TestNode t;
        try {
            c.leave(*t);
            // Reached only if the exit function returns, which would let its caller run on after a
            // shutdown.
            ADD_FAILURE() << c.text << " returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit_status(exit.code), c.status) << c.text;
        }
        EXPECT_THAT(t->console.transcript, ::testing::HasSubstr(c.text)) << c.text;
    }
}

}  // namespace
}  // namespace zq::core
