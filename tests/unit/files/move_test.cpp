// The move program as the upload install runs it: move SOURCE DESTINATION ND on a board's drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_folder.h"
#include "text_matchers.h"
#include "tool_run.h"

namespace zq::files {
namespace {

// Each test starts with one upload on drive C: that has a known content, mode and time, and with
// an empty destination DIR5.
class MoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        upload_ = board_.write("c/FILES/UPLOADS/GAME.ZIP", "the game");
        board_.folder("c/FILES/DIR5");
        ::chmod(upload_.c_str(), 0640);
        // A fixed time far in the past makes a lost time stamp visible, since a fresh copy would
        // carry the present time.
        zq::testing::stamp_file(upload_, 1'000'000'000);
    }
    testing::ProgramRun move(const std::vector<std::string>& arguments) {
        return testing::run_tool("move", board_.path(), board_.path() / "c", arguments);
    }

    zq::testing::TempFolder board_;
    std::filesystem::path upload_;
};

TEST_F(MoveTest, MovesTheFileKeepingNameModeAndTimes) {
    // The source is typed in lower case, yet the target must keep the host name GAME.ZIP.
    auto run = move({"c:\\files\\uploads\\game.zip", "C:\\FILES\\DIR5", "ND"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto target = board_.path() / "c/FILES/DIR5/GAME.ZIP";
    EXPECT_FALSE(std::filesystem::exists(upload_));
    auto bytes = zq::testing::read_bytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the game");
    struct stat facts {};
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
    EXPECT_EQ(facts.st_mtim.tv_sec, 1'000'000'000);
}

// Across file systems the file is copied, synced and given its mode and times before the source
// goes (drive D: on a memory file system when the machine has one apart from the temporary one).
TEST_F(MoveTest, MovesAcrossFileSystems) {
    struct stat here {}, there {};
    // Equal device numbers mean one file system, where the copying path would not be put to the
    // test.
    if (::stat("/dev/shm", &there) != 0 || ::stat(board_.path().c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";
    // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a string
    // literal.
    char pattern[] = "/dev/shm/zq-move-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::filesystem::path drive_d = pattern;
    std::filesystem::create_directories(drive_d / "FILES");
    ::setenv("ZQBBS_DRIVE_D", drive_d.c_str(), 1);
    // The program inherits ZQBBS_DRIVE_D from this process. The variable is set just for this run,
    // so that later tests do not see a drive D: whose folder is gone.
    auto run = move({"C:\\FILES\\UPLOADS\\GAME.ZIP", "D:\\FILES", "ND"});
    ::unsetenv("ZQBBS_DRIVE_D");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(upload_));
    struct stat facts {};
    EXPECT_EQ(::stat((drive_d / "FILES/GAME.ZIP").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
    EXPECT_EQ(facts.st_mtim.tv_sec, 1'000'000'000);
    // "the game" has 8 bytes.
    EXPECT_EQ(facts.st_size, 8);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive_d / "FILES"), {}), 1);   // no temporary left
    // This folder lies outside board_, so the test has to remove it itself.
    std::filesystem::remove_all(drive_d);
}

// Every refusal leaves the source where it was and nothing in the destination.
TEST_F(MoveTest, Refusals) {
    board_.write("c/FILES/TAKEN/GAME.ZIP", "another game");
    board_.write("c/FILES/NOTADIR", "a file");
    // A folder with a file's name, to show that a source must be a file and not merely exist.
    board_.folder("c/FILES/UPLOADS/SUBDIR.ZIP");
    // why is a part of the expected error text, so that a case cannot pass by being refused for
    // another reason.
    struct Case {
        std::vector<std::string> arguments;
        const char* why;
    };
    // The destination "taken" finds the folder TAKEN whatever its case. Moving into UPLOADS itself
    // meets the source under its own name and so counts as a name already in use.
    const Case cases[] = {
        {{"C:\\FILES\\UPLOADS\\NONE.ZIP", "C:\\FILES\\DIR5", "ND"}, "no such file"},
        {{"C:\\FILES\\UPLOADS\\SUBDIR.ZIP", "C:\\FILES\\DIR5", "ND"}, "no such file"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "C:\\FILES\\NOTADIR", "ND"}, "not a directory"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "C:\\FILES\\MISSING", "ND"}, "not a directory"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "C:\\FILES\\taken", "ND"}, "already exists"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "C:\\FILES\\UPLOADS", "ND"}, "already exists"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "C:\\FILES\\..\\..\\..\\TMP", "ND"}, "not a DOS path"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "/tmp", "ND"}, "not a DOS path"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "C:\\FILES\\A VERY LONG NAME", "ND"}, "not a DOS path"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP;RM", "C:\\FILES\\DIR5", "ND"}, "not a DOS path"},
        {{"GAME.ZIP", "C:\\FILES\\DIR5", "ND"}, "no directory"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP", "C:\\FILES\\DIR5", "XX"}, "Usage"},
        {{"C:\\FILES\\UPLOADS\\GAME.ZIP"}, "Usage"},
    };
    // The cases share one upload, which works because each refusal must leave it in place for the
    // next.
    for (const Case& c : cases) {
        auto run = move(c.arguments);
        EXPECT_EQ(run.exit_code, 1) << c.arguments[0] << " " << (c.arguments.size() > 1 ? c.arguments[1] : "");
        EXPECT_THAT(run.err, ::testing::HasSubstr(c.why)) << run.err;
        EXPECT_TRUE(std::filesystem::exists(upload_));
        EXPECT_FALSE(std::filesystem::exists(board_.path() / "c/FILES/DIR5/GAME.ZIP"));
    }
    // An overwritten target would now read "the game".
    auto kept = zq::testing::read_bytes(board_.path() / "c/FILES/TAKEN/GAME.ZIP");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "another game");
}

}  // namespace
}  // namespace zq::files
