/*
 * Runs the whole user file conversion through run_usermig, with real files in a temporary folder,
 * and checks its exit code, both output streams and the bytes left on disk. The fixture maps drive
 * C to that folder, so DOS names and host paths reach the same files. Successful runs are read
 * back record by record and compared with what convert_record gives for the same old bytes.
 * Refused runs must leave an existing new file unchanged and create none where there was none.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "old_records.h"
#include "platform/clock.h"
#include "platform/share_file.h"
#include "test_files.h"
#include "test_node.h"
#include "text_matchers.h"
#include "usermig/convert_record.h"
#include "usermig/usermig_program.h"
#include "users/password.h"

namespace zq::usermig {
namespace {

using formats::UserRecord;

struct Outcome {
    int exit_code;
    std::string out;
    std::string err;
};

class Usermig : public ::testing::Test {
protected:
    testing::TempFolder folder;
    // The lookup replaces the environment: only drive C is set, whatever the host has. It uses
    // folder, which therefore has to be declared before host.
    platform::HostSettings host = platform::HostSettings::read(
        folder.path(), [this](const std::string& name) -> std::optional<std::string> {
            if (name == "ZQBBS_DRIVE_C") return folder.dir();
            return std::nullopt;
        });

    std::string path(const std::string& name) const { return folder.dir() + name; }
    Outcome run(std::vector<std::string> names) {
        // The program expects its own name first, as in argv, so tests pass only the arguments
        // after it.
        names.insert(names.begin(), "usermig");
        std::ostringstream out, err;
        int code = run_usermig(names, host, out, err);
        return {code, out.str(), err.str()};
    }
};

// Sets TZ for one test: the conversion must not depend on it.
class Zone {
public:
    explicit Zone(const char* zone) {
        const char* saved = std::getenv("TZ");
        had_ = saved != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned. had_ keeps a TZ
        // that was set but empty apart from one that was not set.
        if (had_) previous_ = saved;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early; tzset
    // makes the C library take up the change.
    ~Zone() {
        if (had_) setenv("TZ", previous_.c_str(), 1); else unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string previous_;
};

TEST_F(Usermig, ConvertsTheCallersSkipsEmptyRecordsAndReplacesTheWholeNewFile) {
    Zone berlin("Europe/Berlin");
    // Both dates lie next to a Berlin clock change: half an hour before the clocks go forward, and
    // inside the hour that comes twice.
    const auto anna = testing::old_caller("ANNA SCHMIDT", "Sun Mar 31 01:30:00 2024", "ROSE");
    const auto bert = testing::old_caller("BERT MEIER", "Sun Oct 27 02:30:00 2024", "");
    // Names are found ignoring case, as the board finds its files; the last record is cut short.
    zq::testing::write_text(path("users.old"), testing::as_string(anna) +
                                                   testing::as_string(testing::old_empty_record()) +
                                                   testing::as_string(bert) + std::string(100, 'X'));
    // A longer file of live-looking records is already there: none of it may survive.
    zq::testing::write_text(path("USERS.BBS"), std::string(5 * UserRecord::kSize, 'Y'));

    Outcome r = run({"C:\\USERS.OLD", "C:\\USERS.BBS"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The old file has 3 * 128 + 100 = 484 bytes: three whole records, numbered by their place in
    // the old file with the empty one counted. The 100 bytes left over give neither a line nor an
    // error.
    EXPECT_EQ(r.out,
              "\nProcessing Record 0000 (Caller ANNA SCHMIDT)"
              "\nProcessing Record 0001                        Empty Record Bypassed"
              "\nProcessing Record 0002 (Caller BERT MEIER)"
              "\nNew File C:\\USERS.BBS has been Written\n");

    const std::string written = zq::testing::read_text(path("USERS.BBS"));
    // The empty slot leaves no gap, so the third old record becomes the second new one, and the
    // five records that were there are cut down to two.
    ASSERT_EQ(written.size(), 2 * UserRecord::kSize);
    struct Expected {
        testing::OldBytes old;
        const char* date;
        const char* password;
    };
    const Expected expected[] = {{anna, "Sun Mar 31 01:30:00 2024", "ROSE"},
                                 {bert, "Sun Oct 27 02:30:00 2024", nullptr}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        auto data = reinterpret_cast<const std::uint8_t*>(written.data() + i * UserRecord::kSize);
        UserRecord got = UserRecord::decode(std::span<const std::uint8_t, UserRecord::kSize>(data, UserRecord::kSize));
        EXPECT_EQ(platform::date_text(got.last_call), expected[i].date);
        // Converting the same old bytes again gives the expected value for every field, so only
        // the password hash needs separate treatment.
        auto want = convert_record(OldUserRecord::decode(expected[i].old));
        ASSERT_TRUE(want.ok());
        // Without a password the hash is not copied over, so the comparison below covers it as
        // well.
        if (expected[i].password) {
            EXPECT_TRUE(users::verify_password(got, expected[i].password));
            want->password_hash = got.password_hash;   // the salt is fresh each time
        }
        EXPECT_EQ(got, *want) << i;
        EXPECT_TRUE(got.street.empty());
    }
    struct stat info{};
    ASSERT_EQ(::stat(path("USERS.BBS").c_str(), &info), 0);
    // The file holds callers' data and password hashes: users outside its owner and group get no
    // access at all.
    EXPECT_EQ(info.st_mode & 0007, 0u);
}

TEST_F(Usermig, FailuresAreReportedAndLeaveTheNewFileAsItWas) {
    zq::testing::write_text(path("OLD"), testing::as_string(testing::old_caller("ANNA SCHMIDT", "x", "")));
    const std::string existing(300, 'Y');
    zq::testing::write_text(path("NEW"), existing);
    // Another name for the old file: comparing the two names as text would not show that they are
    // the same file.
    std::filesystem::create_symlink(path("OLD"), path("LINK"));

    struct Case {
        std::vector<std::string> names;
        const char* out;   // the start of what is printed
        const char* err;
    };
    // Too few names print the help on standard output, the other failures a message on the error
    // stream; the exit code is 1 for both.
    const Case cases[] = {
        {{}, "Convert existing user file from old format to new format\n"
             "Syntax: USERMIG old_file_name new_file_name\n", ""},
        {{path("OLD")}, "Convert existing user file from old format to new format\n", ""},
        {{path("MISSING"), path("NEW")}, "", "Unable to open old file "},
        {{path("MISSING"), path("FRESH")}, "", "Unable to open old file "},
        {{path("OLD"), path("NO/SUCH/DIR/NEW")}, "", "Unable to open new file "},
        {{path("OLD"), path("LINK")}, "", "Old and new file are the same file: "},
    };
    for (const auto& c : cases) {
        Outcome r = run(c.names);
        const std::string label = c.names.empty() ? "no names" : c.names.back();
        EXPECT_EQ(r.exit_code, 1) << label;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << label << ": " << r.out;
        // rfind from position 0 tests for a prefix. An empty prefix matches any text, so the next
        // check is what catches an error message where none is expected.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << label << ": " << r.err;
        EXPECT_EQ(r.err.empty(), std::string(c.err).empty()) << label;
    }
    EXPECT_EQ(zq::testing::read_text(path("NEW")), existing);
    // Still one whole record, although the LINK case named this file as the new one too.
    EXPECT_EQ(zq::testing::read_text(path("OLD")).size(), OldUserRecord::kSize);
    EXPECT_FALSE(std::filesystem::exists(path("FRESH")));
}

// A node that holds the user file keeps it: the conversion waits for no one and writes nothing.
TEST_F(Usermig, ANewFileInUseIsNotTouched) {
    zq::testing::write_text(path("OLD"), testing::as_string(testing::old_caller("ANNA SCHMIDT", "x", "")));
    zq::testing::write_text(path("USERS.BBS"), "in use");
    // DenyWrite refuses other writers for as long as held lives, so it has to outlast the run.
    auto held = platform::share_open(path("USERS.BBS"), {platform::Access::ReadWrite, platform::Share::DenyWrite,
                                                         platform::Create::No});
    ASSERT_TRUE(held.ok());
    Outcome r = run({path("OLD"), path("USERS.BBS")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Unable to open new file " + path("USERS.BBS") + " (DOS error 5)\n");
    EXPECT_EQ(zq::testing::read_text(path("USERS.BBS")), "in use");
}

TEST_F(Usermig, NamesReachTheTerminalWithoutControlBytes) {
    zq::testing::write_text(path("OLD"), testing::as_string(testing::old_caller("EVIL\x1b[2J\x07", "x", "")));
    Outcome r = run({path("OLD"), path("NEW")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // ESC and BEL each become one question mark; the printable "[2J" stays but no longer clears a
    // screen.
    EXPECT_THAT(r.out, ::testing::HasSubstr("(Caller EVIL?[2J?)")) << r.out;
}

// More callers than record numbers can count: nothing is written, not even an empty new file.
TEST_F(Usermig, AFileTooLargeForTheNewLayoutIsRefusedWhole) {
    auto caller = testing::old_caller("SOME CALLER", "Fri Mar 29 21:15:07 1991", "");
    const std::string one = testing::as_string(caller);
    std::string old;
    old.reserve((kMaxCallers + 1) * one.size());
    // The loop includes kMaxCallers itself, which makes one record more than the limit: 65536
    // records of 128 bytes, or 8 MiB.
    for (std::size_t i = 0; i <= kMaxCallers; ++i) old += one;
    zq::testing::write_text(path("OLD"), old);
    Outcome r = run({path("OLD"), path("NEW")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\nThe new file cannot hold more than 65535 callers...  Abort\n");
    EXPECT_FALSE(std::filesystem::exists(path("NEW")));
}

}  // namespace
}  // namespace zq::usermig
