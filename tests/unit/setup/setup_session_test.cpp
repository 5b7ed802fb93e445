/*
 * Whole runs of the setup program are played in a temporary folder: a command line, a script of
 * keys, then a look at the files, the printed text and the SetupStop. DOS-style paths such as
 * C:\ZQ-BBS end up in drive folders below that temporary folder. The configuration goes to the
 * named file and the counters to STATS.BBS in the operating path, so that directory must exist
 * before counters can be written. Most tests also check that no keys are left, which shows that
 * each question came when expected.
 */
#include "setup/setup_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "node/config_defaults.h"
#include "platform/key_decoder.h"
#include "scripted_console.h"
#include "setup/directory_check.h"
#include "setup/setup_listing.h"
#include "setup/stats_counters.h"
#include "temp_folder.h"
#include "text_matchers.h"

namespace zq::setup {
namespace {

namespace key = platform::key;
using testing::ScriptedConsole;

class SetupSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default operating path is made beforehand. Tests that need a fresh folder remove
        // drive_c again.
        std::filesystem::create_directories(folder_ / "drive_c" / "ZQ-BBS");
        // The lookup finds no setting at all, so variables set on the machine cannot redirect a
        // drive.
        host_ = platform::HostSettings::read(folder_, [](const std::string&) { return std::nullopt; });
    }

    std::string contents(const std::filesystem::path& path) const { return zq::testing::read_text(path); }

    // Takes the program's own path: parse, open the files, run the session. A stage that fails
    // returns its stop and the later ones are skipped, so command line errors use no keys. args is
    // a copy, which lets the program name be put in front.
    SetupStop run(std::vector<std::string> args, ScriptedConsole& console) {
        args.insert(args.begin(), "zqbsetup");
        auto command = parse_command_line(args);
        if (!command) return command.error();
        auto files = open_setup_files(*command, host_);
        if (!files) return files.error();
        return run_setup_session(*command, *files, host_, console);
    }

    zq::testing::TempFolder temp_;
    // Initialised from temp_, so it has to be declared after it.
    std::filesystem::path folder_ = temp_.path();
    platform::HostSettings host_;
};

TEST_F(SetupSessionTest, CommandLineErrors) {
    ScriptedConsole console;
    EXPECT_EQ(run({}, console).text, usage_text());
    EXPECT_EQ(run({"CREATE"}, console).exit_code, 1);
    const SetupStop invalid = run({"EDIT", "X.CFG"}, console);
    EXPECT_EQ(invalid.text, "Invalid Option -- Program Abort.\n" + usage_text());
    EXPECT_EQ(invalid.exit_code, 1);
    EXPECT_EQ(run({"update", "MISSING.CFG"}, console).text, "The Filename Specified cannot be Opened. Abort.\n");
    EXPECT_EQ(run({"LIST", "MISSING.CFG"}, console).text, "The Filename Specified cannot be Opened. Abort.\n");
    std::ofstream(folder_ / "OLD.CFG") << "keep me";
    EXPECT_EQ(run({"Create", "OLD.CFG"}, console).text, "The Specified Filename is Already in Use. CREATE Aborted.\n");
    // CREATE must refuse before it opens the file for writing, or the old text would be gone.
    EXPECT_EQ(contents(folder_ / "OLD.CFG"), "keep me");
    EXPECT_EQ(run({"CREATE", "NO\\SUCH\\DIR\\NEW.CFG"}, console).text, "Unable to Create the Specified File. Abort.\n");
    EXPECT_EQ(console.keys_left(), 0u);
    // The option is found in small letters, and a fourth argument does not make parsing fail.
    auto listed = parse_command_line({"zqbsetup", "list", "X.CFG", "ND"});
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed->option, SetupOption::List);
    EXPECT_EQ(listed->file_name, "X.CFG");
}

TEST_F(SetupSessionTest, CreateWritesTheFileAndTheCounters) {
    ScriptedConsole console;
    // In order: user file, system number, no standard port, a key to go on, sysop, board name, yes
    // to the summary, a key for the paths note.
    console.type("users.bbs\r5\rn Sys\rBoard\ry ");
    console.type("l\x18" "SECRETPW");                    // screen L: user file name changed too
    // The first Escape leaves the screen, the second the menu.
    console.press({key::kEscape, key::kEscape});
    console.type("n");                                   // no verification
    const SetupStop stop = run({"create", "C:\\NEW.CFG"}, console);
    EXPECT_EQ(stop.exit_code, 0) << stop.text;
    EXPECT_EQ(console.keys_left(), 0u);

    const auto path = folder_ / "drive_c" / "NEW.CFG";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto expected = core::default_configuration_lines("SECRETPW");
    expected[376 - 1] = "5";
    expected[200 - 1] = "Sys";
    expected[65 - 1] = "Board";
    EXPECT_EQ(contents(path), core::join_configuration_lines(expected));
    // In the operating path, where the board keeps it.
    EXPECT_EQ(contents(folder_ / "drive_c" / "ZQ-BBS" / "STATS.BBS"), std::string(560, '\0'));
}

TEST_F(SetupSessionTest, UpdateChangesFieldsOnSeveralScreensAndMakesDirectories) {
    auto lines = core::default_configuration_lines();
    lines[52 - 1] = "C:\\BOARD\\";
    lines[497 - 1] = "C:\\BOARD\\MAIL\\";
    std::ofstream(folder_ / "ZQ-BBS.CFG", std::ios::binary) << core::join_configuration_lines(lines);
    ::chmod((folder_ / "ZQ-BBS.CFG").c_str(), 0640);
    std::filesystem::create_directories(folder_ / "drive_c" / "board");   // found whatever its case

    ScriptedConsole console;
    console.type("a");                                   // screen A, port number (at most 8)
    console.type("9");
    console.press({key::kDown});                         // refused: stays
    // The literal is split because a hex escape takes all hex digits that follow: "\x181" would be
    // one escape. The 9 was over the maximum of 8 and gave the only bell.
    console.type("\x18" "1");
    console.press({key::kDown, key::kEscape});
    console.type("M");                                   // screen M, second field: the sysop's name
    console.press({key::kDown, 0x18});
    console.type("New Sysop");
    console.press({key::kEscape});
    console.type("n\x18" "123");                         // screen N: total calls
    console.press({key::kEscape, key::kEscape});
    console.type("yn");                                  // verify, no second round
    const SetupStop stop = run({"UPDATE", "ZQ-BBS.CFG"}, console);
    EXPECT_EQ(stop.exit_code, 0) << stop.text;
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.bells, 1);

    // Just two lines differ. The 123 typed on screen N is a counter and goes to STATS.BBS, never
    // into the configuration.
    lines[36 - 1] = "1";
    lines[200 - 1] = "New Sysop";
    EXPECT_EQ(contents(folder_ / "ZQ-BBS.CFG"), core::join_configuration_lines(lines));
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "ZQ-BBS.CFG").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);   // the sysop's choice stays
    // Found in "board" although the configuration says BOARD.
    EXPECT_EQ(read_stats_counters(folder_ / "drive_c" / "board" / "STATS.BBS").values[0], 123u);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "drive_c" / "board" / "MAIL"));
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Found Directory C:\\BOARD\n"));
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Making Directory C:\\BOARD\\MAIL\n"));
    // Drive D had no folder yet: it is made first, then its paths.
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Making Directory D: (" + host_.drive_folder('D') + ")\n"));
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Making Directory D:\\FILES\n"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "drive_d" / "FILES" / "UPLOADS"));
}

// A fresh folder: the drive folders are made, then the operating path, and the counters are
// written there once it exists. What cannot be made is said with its reason, and the exit code
// says so too.
TEST_F(SetupSessionTest, CreateInAFreshFolderMakesTheDrivesAndWritesTheCounters) {
    std::filesystem::remove_all(folder_ / "drive_c");
    // The parent "no such" does not exist, and a drive folder is made without its parents, so
    // drive D fails while C succeeds.
    const std::string nowhere = (folder_ / "no such" / "drive_d").string();
    host_ = platform::HostSettings::read(folder_, [&](const std::string& name) -> std::optional<std::string> {
        if (name == "ZQBBS_DRIVE_D") return nowhere;
        return std::nullopt;
    });
    ScriptedConsole console;
    console.type("users.bbs\r5\rn Sys\rBoard\ry ");
    console.press({key::kEscape});
    console.type("yn");                                  // verify, no second round
    const SetupStop stop = run({"CREATE", "NEW.CFG"}, console);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(stop.exit_code, 1);
    const std::string unmade = "Unable to make directory D: (" + host_.drive_folder('D') + ": No such file or directory)\n";
    // D:\FILES appears twice because each configured path is walked from its first directory: one
    // stops at D:\FILES, another passes through it to UPLOADS. A failure does not end the walk.
    EXPECT_EQ(stop.text, "zqbsetup: the board is not complete:\n" + unmade + "Unable to make directory D:\\FILES\n" +
                             "Unable to make directory D:\\FILES\n" + "Unable to make directory D:\\FILES\\UPLOADS\n");
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Making Directory C: (" + host_.drive_folder('C') + ")\n"));
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Making Directory C:\\ZQ-BBS\n"));
    EXPECT_THAT(console.printed, ::testing::Not(::testing::HasSubstr("Couldn't open stats file")));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "drive_c" / "ZQ-BBS" / "MSGS"));
    // The counters are written after the directories are made; the other way round there would be
    // no ZQ-BBS to hold them.
    EXPECT_EQ(contents(folder_ / "drive_c" / "ZQ-BBS" / "STATS.BBS"), std::string(560, '\0'));
}

// Without the verification nothing makes the operating path: the counters cannot be written.
TEST_F(SetupSessionTest, CountersThatCannotBeWrittenAreSaid) {
    std::filesystem::remove_all(folder_ / "drive_c");
    ScriptedConsole console;
    console.type("users.bbs\r5\rn Sys\rBoard\ry ");
    console.press({key::kEscape});
    console.type("n ");                                  // no verification; a key after the message
    const SetupStop stop = run({"CREATE", "NEW.CFG"}, console);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(stop.exit_code, 1);
    EXPECT_THAT(console.printed, ::testing::HasSubstr("Couldn't open stats file"));
    EXPECT_THAT(stop.text, ::testing::HasSubstr("Couldn't open stats file")) << stop.text;
    // Failing counters do not undo the configuration, which is already written.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "NEW.CFG"));
}

TEST_F(SetupSessionTest, UpdateWithoutChangesWritesNothing) {
    std::ofstream(folder_ / "ZQ-BBS.CFG", std::ios::binary) << "short file\n";
    ScriptedConsole console;
    console.type("b");
    // No answer to the verification question is scripted: without a change it is not asked.
    console.press({key::kDown, key::kDown, key::kEscape, key::kEscape});
    EXPECT_EQ(run({"UPDATE", "ZQ-BBS.CFG"}, console).exit_code, 0);
    // A rewrite would have filled the file up to its full number of lines, so the unchanged short
    // text proves that nothing was saved.
    EXPECT_EQ(contents(folder_ / "ZQ-BBS.CFG"), "short file\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "drive_c" / "ZQ-BBS" / "STATS.BBS"));
}

TEST_F(SetupSessionTest, KeysRunningOutLeaveNoHalfMadeFile) {
    ScriptedConsole console;
    // The keys end inside the wizard, after the system number.
    console.type("users.bbs\r5\r");
    const SetupStop stop = run({"CREATE", "NEW.CFG"}, console);
    EXPECT_EQ(stop.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "NEW.CFG"));
}

TEST(DirectoryPrefixes, EveryDirectoryOfThePath) {
    struct Case {
        const char* path;
        std::vector<std::string> prefixes;
    };
    // Only a part closed by a separator counts, so C:\NOEND gives nothing, and neither does a bare
    // drive. A doubled backslash adds no entry but stays inside the longer prefix. Parents come
    // before children, the order needed to make them.
    const Case cases[] = {
        {"C:\\ZQ-BBS\\MSGS\\", {"C:\\ZQ-BBS", "C:\\ZQ-BBS\\MSGS"}},
        {"D:\\FILES\\", {"D:\\FILES"}},
        {"C:\\", {}},
        {"\\BBS\\TEXT\\", {"\\BBS", "\\BBS\\TEXT"}},
        {"/srv/bbs/", {"/srv", "/srv/bbs"}},
        {"C:\\A\\\\B\\", {"C:\\A", "C:\\A\\\\B"}},
        {"C:\\NOEND", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(directory_prefixes(c.path), c.prefixes) << c.path;
}

}  // namespace
}  // namespace zq::setup
