/*
 * Pins how a download area's recorded directory and file names turn into paths on the host. Labels
 * give database file names, directories are checked and put into one DOS form, and a checked
 * directory plus a name is looked up under the folder mapped to its drive. Refusals come back as
 * empty results, which the tests negate. The host lookups run in a temporary tree whose settings
 * map drive C alone.
 */
#include <gtest/gtest.h>

#include "files/area_paths.h"
#include "platform/host_settings.h"
#include "temp_folder.h"

namespace zq::files {
namespace {

TEST(AreaPaths, DatabaseNamesAndLabels) {
    EXPECT_EQ(database_file_name(download_area_label(1)), "FILES1.BBS");
    EXPECT_EQ(database_file_name(download_area_label(6)), "FILES6.BBS");
    // The label goes into the name verbatim, blanks included, so this name does not fit 8.3.
    EXPECT_EQ(database_file_name(conference_area_label(3)), "FILESfor Conference 3.BBS");
    for (const char* unused : {"", "NONE", "none", "NONE\\", "  NONE"}) EXPECT_TRUE(is_unused_path(unused)) << unused;
    for (const char* used : {"C:\\FILES\\", "/srv/files/", "NON\\"}) EXPECT_FALSE(is_unused_path(used)) << used;
}

TEST(AreaPaths, DirectoriesFromRecordsAreChecked) {
    struct Case {
        const char* given;
        const char* checked;  // nullptr: refused
    };
    // Accepted rows show the stored form: upper case, backslashes and a closing backslash, so
    // d:/files/games becomes D:\FILES\GAMES\.
    const Case cases[] = {
        {"C:\\FILES\\", "C:\\FILES\\"},
        {"d:/files/games", "D:\\FILES\\GAMES\\"},
        {"C:\\", "C:\\"},
        {"C:\\FILES\\..\\ETC\\", nullptr},
        {"C:\\FILES\\.\\", nullptr},
        {"C:\\FILES\\\\GAMES\\", nullptr},
        {"C:\\CON\\", nullptr},
        {"C:\\LONGDIRNAME\\", nullptr},
        {"C:\\MY FILES\\", nullptr},
        {"C:FILES\\", nullptr},
        {"\\FILES\\", nullptr},
        {"/etc/", nullptr},
        {"1:\\FILES\\", nullptr},
    };
    for (const Case& c : cases) {
        auto checked = checked_dos_directory(c.given);
        if (c.checked == nullptr) {
            EXPECT_FALSE(checked) << c.given;
        } else {
            ASSERT_TRUE(checked) << c.given;
            EXPECT_EQ(*checked, c.checked);
        }
    }
    // Starts at 3 characters and grows by 9 per level, stopping at 3 + 10 * 9 = 93. One more level
    // makes 102, past the limit of 95.
    std::string deep = "C:\\";
    while (deep.size() + 9 <= 95) deep += "ABCDEFGH\\";
    EXPECT_TRUE(checked_dos_directory(deep));
    EXPECT_FALSE(checked_dos_directory(deep + "ABCDEFGH\\"));   // no longer fits a DirectoryRecord
}

TEST(AreaPaths, HostFilesStayInsideTheDriveFolder) {
    zq::testing::TempFolder tree;
    tree.file_of_size("c/FILES/foo.zip", 3);
    auto settings = platform::HostSettings::read(tree.path(), [&](const std::string& name) -> std::optional<std::string> {
        if (name == "ZQBBS_DRIVE_C") return (tree.path() / "c").string();
        return std::nullopt;
    });
    platform::DosPaths paths(settings);

    auto found = host_file(paths, "C:\\FILES\\", "FOO.ZIP");
    ASSERT_TRUE(found);
    // The name is found whatever its case, and the result carries the spelling on disk.
    EXPECT_EQ(*found, tree.path() / "c/FILES/foo.zip");
    for (const char* name : {"..", "../x", "A\\B", "NUL", "LONGFILENAME.TXT", "", "A.B.C"}) {
        EXPECT_FALSE(host_file(paths, "C:\\FILES\\", name)) << name;
    }
    EXPECT_FALSE(host_file(paths, "C:\\..\\", "FOO.ZIP"));
    EXPECT_FALSE(host_file(paths, "/etc/", "PASSWD"));

    // A configured directory may be a host path; the name is still checked.
    std::string host_folder = (tree.path() / "c/FILES/").string();
    EXPECT_EQ(configured_file(paths, host_folder, "FOO.ZIP"), tree.path() / "c/FILES/foo.zip");
    // NEW.ZIP does not exist, yet a path comes back in the given spelling, so a result is no proof
    // that the file is there.
    EXPECT_EQ(configured_file(paths, "C:\\FILES\\", "NEW.ZIP"), tree.path() / "c/FILES/NEW.ZIP");
    for (const char* name : {"..", "../FOO.ZIP", "CON", "A:B"}) EXPECT_FALSE(configured_file(paths, host_folder, name)) << name;
}

}  // namespace
}  // namespace zq::files
