/*
 * Checks how DOS paths and names from outside are turned into host paths. DosPaths maps a whole
 * path onto the drive folders, ignoring case and holding ".." inside them. find_case_insensitive
 * looks up a single component in one folder. is_safe_name judges a bare name, and
 * join_outside_name puts such a name below a folder only if it passes.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <map>

#include "temp_folder.h"

namespace zq::platform {
namespace {

// Builds a small tree with names in mixed case and reads the settings that point drives at it. C:
// lies in drive_c below the start directory, while D: and E: come from the environment.
class DosPathTest : public ::testing::Test {
protected:
    DosPathTest() {
        root.write("start/Config.Dat");
        root.write("start/drive_c/ZQ-BBS/USERS.BBS");
        root.write("start/drive_c/ZQ-BBS/Files/readme.TXT");
        // Two folders that differ only in case need a host file system that tells case apart. They
        // let the mapping test show which candidate wins.
        std::filesystem::create_directories(root.path() / "start/drive_c/Mixed");
        std::filesystem::create_directories(root.path() / "start/drive_c/mixed");
        root.write("other/DATA/x");
        // D: gets an absolute path and E: a relative one, which the table below expects to be
        // taken from the start directory.
        std::map<std::string, std::string> environment{
            {"ZQBBS_DRIVE_D", (root.path() / "other").string()},
            {"ZQBBS_DRIVE_E", "edrive"},
        };
        // The lookup reads this map and not the process environment, so variables set on the
        // machine cannot change the result. It captures a local by reference and must not be
        // called once the constructor has returned.
        settings = HostSettings::read(root.path() / "start", [&](const std::string& name) -> std::optional<std::string> {
            auto it = environment.find(name);
            if (it == environment.end()) return std::nullopt;
            return it->second;
        });
    }

    std::string host(const std::filesystem::path& relative) const { return (root.path() / relative).string(); }

    testing::TempFolder root;
    HostSettings settings;
};

TEST_F(DosPathTest, MapsDosPathsOntoTheDriveFolders) {
    struct Case {
        std::string dos;
        const char* expected;   // below the temporary root
    };
    // A path without drive or leading backslash starts in the start directory, while a leading
    // backslash means the root of C:. "C:users.bbs" also counts from that root, as no current
    // directory is kept per drive. The row with the NUL passes its length of 16, because a plain
    // literal would already end at the NUL.
    const Case cases[] = {
        {"C:\\zq-bbs\\users.bbs", "start/drive_c/ZQ-BBS/USERS.BBS"},
        {"c:/Zq-Bbs/FILES/README.txt", "start/drive_c/ZQ-BBS/Files/readme.TXT"},
        // Missing components keep the case they were written in, even below a found one.
        {"C:\\zq-bbs\\NEW\\Sub\\file.dat", "start/drive_c/ZQ-BBS/NEW/Sub/file.dat"},
        {"C:\\\\zq-bbs\\.\\/users.bbs\\", "start/drive_c/ZQ-BBS/USERS.BBS"},
        {"C:\\ZQ-BBS\\FILES\\..\\users.bbs", "start/drive_c/ZQ-BBS/USERS.BBS"},
        // ".." never leaves the drive folder, nor the start directory.
        {"C:\\ZQ-BBS\\..\\..\\..\\etc\\passwd", "start/drive_c/etc/passwd"},
        {"..\\..\\config.dat", "start/Config.Dat"},
        {"C:", "start/drive_c"},
        {"C:users.bbs", "start/drive_c/users.bbs"},
        {"\\zq-bbs\\users.bbs", "start/drive_c/ZQ-BBS/USERS.BBS"},
        {"config.dat", "start/Config.Dat"},
        {"d:\\data\\X", "other/DATA/x"},
        {"E:\\NEW", "start/edrive/NEW"},
        // Exact match first; otherwise the candidate that sorts first.
        {"C:\\mixed", "start/drive_c/mixed"},
        {"C:\\MIXED", "start/drive_c/Mixed"},
        {"C:\\miXed", "start/drive_c/Mixed"},
        // The DOS code saw C strings: nothing after a NUL counts.
        {std::string("C:\\ZQ-BBS\0\\..\\..", 16), "start/drive_c/ZQ-BBS"},
        {root.path().string() + "/start/DRIVE_C/zq-bbs", "start/drive_c/ZQ-BBS"},
    };
    DosPaths paths(settings);
    for (const Case& c : cases) {
        EXPECT_EQ(paths.to_host(c.dos).string(), host(c.expected)) << c.dos;
    }
}

// No separator is put between the two parts. "C:\ZQ-BBS" and "USERS.BBS" therefore become one
// component, ZQ-BBSUSERS.BBS, and callers have to end the directory with a backslash.
TEST_F(DosPathTest, JoinsDirectoryAndNameAsTextFirst) {
    struct Case {
        const char* directory;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\ZQ-BBS\\", "users.bbs", "start/drive_c/ZQ-BBS/USERS.BBS"},
        {"C:\\ZQ-BBS", "USERS.BBS", "start/drive_c/ZQ-BBSUSERS.BBS"},
        {"", "CONFIG.DAT", "start/Config.Dat"},
        {"C:\\ZQ-BBS\\FILES\\", "..\\users.bbs", "start/drive_c/ZQ-BBS/USERS.BBS"},
    };
    DosPaths paths(settings);
    for (const Case& c : cases) {
        EXPECT_EQ(paths.to_host(c.directory, c.name).string(), host(c.expected)) << c.directory << c.name;
    }
}

TEST_F(DosPathTest, CaseInsensitiveLookupTakesOnlyOneComponent) {
    std::filesystem::path folder = root.path() / "start/drive_c";
    // "zq-bbs/users.bbs" names a file that exists, yet it is refused because it has two
    // components.
    for (std::string_view name : {"", ".", "..", "zq-bbs/users.bbs", "ZQ-BBS/"}) {
        EXPECT_FALSE(find_case_insensitive(folder, name)) << name;
    }
    // The length of 8 keeps the NUL and the x in the view. Unlike to_host, the lookup must refuse
    // the name and not cut it at the NUL, or it would find ZQ-BBS.
    EXPECT_FALSE(find_case_insensitive(folder, std::string_view("ZQ-BBS\0x", 8)));
    EXPECT_FALSE(find_case_insensitive(folder, "nothing"));
    // A folder that does not exist gives an empty result like a name that is not found.
    EXPECT_FALSE(find_case_insensitive(root.path() / "missing", "x"));
    EXPECT_EQ(find_case_insensitive(folder, "zq-bbs"), folder / "ZQ-BBS");
}

TEST(SafeNameTest, JudgesOutsideNames) {
    // Dos83 is the narrower rule: each row that passes it passes Plain as well.
    struct Case {
        std::string name;
        bool plain;
        bool dos83;
    };
    // A device name is refused whatever extension follows, even with a space before the dot or
    // with several dots, as in "CON .TXT" and "nul.tar.gz". Only COM and LPT with a single digit
    // from 1 are devices here, so COM0, COM10 and LPT pass. Plain allows up to 255 bytes, and
    // control bytes fail under both rules.
    const Case cases[] = {
        {"USERS.BBS", true, true},
        {"file.zip", true, true},
        {"README", true, true},
        {"A", true, true},
        {"12345678.123", true, true},
        {"!#$%&'()", true, true},
        {"{_}~`@^-.$$$", true, true},
        {"\x81\xA4.TXT", true, true},
        {"COM0", true, true},
        {"COM10", true, true},
        {"CONSOLE", true, true},
        {"LPT", true, true},
        {"123456789.TXT", true, false},
        {"NAME.TEXT", true, false},
        {"NAME.", true, false},
        {".PROFILE", true, false},
        {"A.B.C", true, false},
        {"...", true, false},
        {"MY FILE.TXT", true, false},
        {"A+B.TXT", true, false},
        {"A=B", true, false},
        {"A,B", true, false},
        {"A;B", true, false},
        {"A[1]", true, false},
        {"A*.*", true, false},
        {"A?", true, false},
        {"A<B>", true, false},
        {"A|B", true, false},
        {"A\"B", true, false},
        {std::string(255, 'a'), true, false},
        {std::string(256, 'a'), false, false},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"C:X", false, false},
        {std::string("a\0b", 3), false, false},
        {"a\tb", false, false},
        {"a\x7f", false, false},
        {"\x1b[2J", false, false},
        {"CON", false, false},
        {"con.txt", false, false},
        {"Nul", false, false},
        {"PRN.BBS", false, false},
        {"AUX", false, false},
        {"COM1", false, false},
        {"lpt9.doc", false, false},
        {"CLOCK$", false, false},
        {"CON .TXT", false, false},
        {"nul.tar.gz", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_safe_name(c.name, NameRule::Plain), c.plain) << c.name;
        EXPECT_EQ(is_safe_name(c.name, NameRule::Dos83), c.dos83) << c.name;
    }
}

TEST(SafeNameTest, JoinFindsTheExistingCaseOrBuildsTheNameAsGiven) {
    testing::TempFolder folder;
    folder.write("ReadMe.Txt");
    EXPECT_EQ(join_outside_name(folder.path(), "README.TXT"), folder.path() / "ReadMe.Txt");
    // Nothing by this name exists yet; the path is returned anyway so that the caller can create
    // the file.
    EXPECT_EQ(join_outside_name(folder.path(), "NEW.ZIP"), folder.path() / "NEW.ZIP");
    EXPECT_EQ(join_outside_name(folder.path(), "Long Name.tar.gz", NameRule::Plain),
              folder.path() / "Long Name.tar.gz");
    // The last name passed a moment ago under Plain. It fails here because the rule defaults to
    // Dos83.
    for (std::string_view refused : {"..", "../USERS.BBS", "\\ETC\\PASSWD", "NUL", "Long Name.tar.gz"}) {
        EXPECT_FALSE(join_outside_name(folder.path(), refused)) << refused;
    }
}

}  // namespace
}  // namespace zq::platform
