#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/repack.h"
#include "fake_modem.h"
#include "test_files.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::core {
namespace {

TEST(Repack, Arguments) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(repack_arguments("ZQ-BBS.CFG", 'D', 1000), (Args{"ZQ-BBS.CFG", "-D", "-P1000"}));
    EXPECT_EQ(repack_arguments("NODE2.CFG", 'A', 0), (Args{"NODE2.CFG", "-A"}));
    EXPECT_EQ(repack_arguments("X", 'N', -5), (Args{"X", "-N"}));
}

TEST(Repack, RunsTheRepackerWithItsArgumentsAndNoShell) {
    testing::TestNode t;
    std::string script = t.folder.dir() + "ZQREPACK";
    std::string record = t.folder.dir() + "args.txt";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" << record << "'\n";
    }
    ::chmod(script.c_str(), 0755);
    t->run.start_directory = t.folder.path().string();
    // A configuration name with shell characters arrives as one argument, untouched.
    t->config.config_file_name = "A B;$(x).CFG";
    t->config.repack_option = 'D';
    t->config.repack_purge_level = 1000;
    EXPECT_EQ(find_repacker(t->run.start_directory), script);
    run_repack(*t);
    EXPECT_EQ(zq::testing::read_text(record), "[A B;$(x).CFG]\n[-D]\n[-P1000]\n");
}

TEST(Repack, MissingRepackerIsReported) {
    testing::TestNode t;
    t->run.start_directory = t.folder.path().string();
    ::setenv("PATH", t.folder.path().c_str(), 1);
    EXPECT_FALSE(find_repacker(t->run.start_directory));
    run_repack(*t);   // no console keyboard: the "Hit a Key..." wait returns at once
    EXPECT_THAT(t->console.transcript, ::testing::HasSubstr("Can't Run ZQREPACK!\n"));
    EXPECT_THAT(t->console.transcript, ::testing::HasSubstr("Hit a Key..."));
}

// The line is busy while the repacker runs; afterwards the modem is on hook and initialised, so
// the next caller is answered.
TEST(Repack, WithoutACallerTheModemIsBusiedThenResetForCallers) {
    testing::ModemNode m;
    m->run.start_directory = m.t.folder.path().string();
    ::setenv("PATH", m.t.folder.path().c_str(), 1);
    run_repack(*m);
    EXPECT_EQ(m.modem->commands, (std::vector<std::string>{"ATH1M", "ATS0=0HM", "AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0"}));
}

}  // namespace
}  // namespace zq::core
