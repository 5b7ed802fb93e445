// The database builder run as the sysop menu runs it: the real program on a small board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "files/file_database.h"
#include "formats/directory_record.h"
#include "node/config_defaults.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "temp_folder.h"
#include "text_matchers.h"
#include "tool_run.h"

namespace zq::files {
namespace {

using testing::ProgramRun;

// The configuration file is looked up in start, and drive_c is the host folder that stands for
// drive C:.
ProgramRun run_fileindx(const std::filesystem::path& start, const std::filesystem::path& drive_c,
                        const std::vector<std::string>& arguments) {
    return testing::run_tool("fileindx", start, drive_c, arguments);
}

// Lines are numbered from 1, as the configuration file counts them.
void write_configuration(const zq::testing::TempFolder& board, const std::string& name,
                         const std::vector<std::pair<int, std::string>>& changes) {
    auto lines = core::default_configuration_lines();
    for (const auto& [line, value] : changes) lines[static_cast<std::size_t>(line) - 1] = value;
    board.write(name, core::join_configuration_lines(lines));
}

// The time goes through local time just as a DOS stamp does, so the expected record fits whatever
// time zone the test and the program share.
formats::FileRecord expected_file(const std::string& name, std::int32_t size, std::int64_t utc, std::uint8_t attributes) {
    formats::FileRecord record;
    record.name.set(name);
    record.size = size;
    record.attributes = attributes;
    auto stamp = platform::pack_dos_datetime(platform::to_local_seconds(utc));
    record.date = stamp.date;
    record.time = stamp.time;
    return record;
}

// A small board whose drive C: has mixed-case host names, a name that is not 8.3, a hidden file,
// empty folders and an old database. Each test writes its own configuration before it runs the
// program.
class FileIndex : public ::testing::Test {
protected:
    void SetUp() override {
        drive_c_ = board_.folder("c");
        board_.folder("c/ZQ-BBS");
        stamped("c/FILES/Readme.Txt", 120, 700'000'000);
        stamped("c/FILES/GAME.ZIP", 5000, 800'000'000);
        stamped("c/FILES/Long File Name.zip", 10, 800'000'000);
        stamped("c/FILES/secret.zip", 77, 900'000'000);
        // The list names the file in upper case while the host file is secret.zip, so the hidden
        // mark has to be matched without regard to case.
        board_.write("c/FILES/.zq-hidden", "SECRET.ZIP\n");
        stamped("c/FILES/Utils/unzip.exe", 30000, 1'000'000'000);
        board_.folder("c/FILES/EMPTY");
        board_.folder("c/EMPTY");
        stamped("c/CONF1/members.txt", 1, 1'100'000'000);
        // Text that is no valid database shows at once whether a run replaced the file or left it
        // alone.
        board_.write("c/ZQ-BBS/FILES1.BBS", "an old database");
    }
    // The stamp comes after the file is written, since writing would set the modification time
    // anew.
    void stamped(const std::string& relative, std::size_t size, std::int64_t utc) {
        zq::testing::stamp_file(board_.file_of_size(relative, size), utc);
    }
    std::vector<std::uint8_t> database(const std::string& name) const {
        return zq::testing::read_bytes(drive_c_ / "ZQ-BBS" / name);
    }

    zq::testing::TempFolder board_;
    std::filesystem::path drive_c_;
};

TEST_F(FileIndex, WritesTheDatabasesOfTheConfiguredPaths) {
    write_configuration(board_, "ZQ-BBS.CFG",
                        {{52, "C:\\ZQ-BBS\\"}, {500, "C:\\FILES\\"}, {498, "c:\\empty"}, {63, "2"}, {491, "C:\\CONF1\\"}});
    ProgramRun run = run_fileindx(board_.path(), drive_c_, {});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    // The comparison is byte for byte, so the order counts too: names sorted within a directory,
    // and the subdirectory after its parent.
    std::vector<DatabaseDirectory> files = {
        {"C:\\FILES\\",
         {expected_file("GAME.ZIP", 5000, 800'000'000, formats::kAttributeArchive),
          expected_file("README.TXT", 120, 700'000'000, formats::kAttributeArchive),
          expected_file("SECRET.ZIP", 77, 900'000'000, formats::kAttributeArchive | formats::kAttributeHidden)}},
        {"C:\\FILES\\UTILS\\", {expected_file("UNZIP.EXE", 30000, 1'000'000'000, formats::kAttributeArchive)}},
    };
    EXPECT_EQ(database("FILES1.BBS"), encode_database(files));
    EXPECT_TRUE(std::filesystem::exists(drive_c_ / "ZQ-BBS/FILES2.BBS"));
    // An area that can be read but has no files still gets a database, of zero bytes.
    EXPECT_TRUE(database("FILES2.BBS").empty());
    std::vector<DatabaseDirectory> conference = {
        {"C:\\CONF1\\", {expected_file("MEMBERS.TXT", 1, 1'100'000'000, formats::kAttributeArchive)}}};
    EXPECT_EQ(database("FILESfor Conference 1.BBS"), encode_database(conference));
    EXPECT_FALSE(std::filesystem::exists(drive_c_ / "ZQ-BBS/FILES3.BBS"));
    EXPECT_FALSE(std::filesystem::exists(drive_c_ / "ZQ-BBS/FILESfor Conference 2.BBS"));

    EXPECT_THAT(run.out, ::testing::HasSubstr("FILES1.BBS: 4 files in 2 directories of C:\\FILES\\")) << run.out;
    EXPECT_THAT(run.out, ::testing::HasSubstr("FILES1.BBS: skipped " + (drive_c_ / "FILES/Long File Name.zip").string() +
                                              ": not an 8.3 name"));
    EXPECT_THAT(run.out, ::testing::HasSubstr("FILES2.BBS: 0 files in 0 directories of C:\\EMPTY\\")) << run.out;
    EXPECT_THAT(run.out, ::testing::HasSubstr("FILESfor Conference 1.BBS: 1 files in 1 directories of C:\\CONF1\\"));
}

TEST_F(FileIndex, KeepsTheOldDatabaseOfAnAreaItCannotRead) {
    // Area 1 points to a folder that does not exist and area 2 to a good one, to show that a
    // failed area does not stop the next.
    write_configuration(board_, "BOARD.CFG", {{52, "C:\\ZQ-BBS\\"}, {500, "C:\\MISSING\\"}, {498, "C:\\FILES\\"}});
    // The name is typed in lower case but the host file is BOARD.CFG, so the lookup has to ignore
    // case.
    ProgramRun run = run_fileindx(board_.path(), drive_c_, {"board.cfg"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    auto old = database("FILES1.BBS");
    EXPECT_EQ(std::string(old.begin(), old.end()), "an old database");
    EXPECT_FALSE(database("FILES2.BBS").empty());
    EXPECT_THAT(run.out, ::testing::HasSubstr("FILES1.BBS: not written")) << run.out;
}

// A link may lead anywhere on the board's drives, never elsewhere on the host.
TEST_F(FileIndex, LinksLeadingOffTheDrivesAreSkippedAndReported) {
    // This target lies outside the indexed folder but still on drive C:, so the link to it must be
    // listed.
    stamped("c/ZQ-BBS/NEWS.TXT", 9, 700'000'000);
    std::filesystem::create_symlink("/etc/passwd", drive_c_ / "FILES/PASSWD");
    std::filesystem::create_symlink(drive_c_ / "ZQ-BBS/NEWS.TXT", drive_c_ / "FILES/NEWS.TXT");
    write_configuration(board_, "ZQ-BBS.CFG", {{52, "C:\\ZQ-BBS\\"}, {500, "C:\\FILES\\"}, {498, "C:\\EMPTY\\"}});
    ProgramRun run = run_fileindx(board_.path(), drive_c_, {});
    // A skipped link is reported but is not a failure, unlike an area that cannot be read, which
    // gives exit code 1.
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    auto bytes = database("FILES1.BBS");
    // Names stand as plain text in the records, so a search of the raw bytes is enough here.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("PASSWD")));
    EXPECT_THAT(text, ::testing::HasSubstr("NEWS.TXT"));
    EXPECT_THAT(run.out, ::testing::HasSubstr("FILES1.BBS: skipped " + (drive_c_ / "FILES/PASSWD").string() +
                                              ": symbolic link to a file outside the drive folders")) << run.out;
}

// Exit code 0 goes with requested help on standard output, 2 with a wrong command line and the
// usage on standard error, and 1 with a configuration file that cannot be found.
TEST_F(FileIndex, CommandLine) {
    ProgramRun help = run_fileindx(board_.path(), drive_c_, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 can match at the very start and nowhere else, so this tests for a
    // prefix.
    EXPECT_EQ(help.out.rfind("Usage: fileindx [CONFIGURATION-FILE]", 0), 0u) << help.out;

    for (const auto& arguments : {std::vector<std::string>{"A.CFG", "B.CFG"}, std::vector<std::string>{"-x"}}) {
        ProgramRun bad = run_fileindx(board_.path(), drive_c_, arguments);
        EXPECT_EQ(bad.exit_code, 2);
        EXPECT_EQ(bad.err.rfind("Usage: fileindx", 0), 0u) << bad.err;
    }
    ProgramRun missing = run_fileindx(board_.path(), drive_c_, {"NOSUCH.CFG"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_THAT(missing.out, ::testing::HasSubstr("fileindx: NOSUCH.CFG")) << missing.out;
}

}  // namespace
}  // namespace zq::files
