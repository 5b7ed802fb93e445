/*
 * Pins how a host directory tree is turned into the sorted DOS view of a file area. The hidden
 * marks live in a list file inside each directory; the walk of one directory reads them into file
 * attributes, and the index repeats such a listing down the tree, with one record per directory
 * that holds files. Entries that cannot be shown are reported with a reason. The trees hold names
 * that differ only in case, so they need a case-sensitive file system.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "files/area_index.h"
#include "files/area_walk.h"
#include "files/hidden_files.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/dos_error.h"
#include "platform/share_file.h"
#include "temp_folder.h"

namespace zq::files {
namespace {

// Files come first, then subdirectories marked with a backslash. The walk's own order is kept, so
// comparing the result also checks the sorting.
std::vector<std::string> names_of(const WalkedDirectory& walked) {
    std::vector<std::string> names;
    for (const auto& file : walked.files) names.push_back(file.name);
    for (const auto& sub : walked.subdirectories) names.push_back(sub.name + "\\");
    return names;
}

TEST(HiddenFiles, MarksAreKeptPerDirectoryAndIgnoreCase) {
    zq::testing::TempFolder tree;
    auto folder = tree.folder("area");
    EXPECT_FALSE(is_hidden(folder, "SECRET.ZIP"));
    ASSERT_EQ(set_hidden(folder, "secret.zip", true), 0);
    ASSERT_EQ(set_hidden(folder, "OTHER.TXT", true), 0);
    EXPECT_TRUE(is_hidden(folder, "SECRET.ZIP"));
    EXPECT_TRUE(is_hidden(folder, "Secret.Zip"));
    // The subdirectory has no list of its own, and a mark on its parent does not reach down.
    EXPECT_FALSE(is_hidden(tree.folder("area/sub"), "SECRET.ZIP"));
    // The names were added as secret.zip, then OTHER.TXT. The file holds them in upper case and
    // sorted, one to a line, independent of the order of the calls.
    auto list = zq::testing::read_bytes(folder / ".zq-hidden");
    EXPECT_EQ(std::string(list.begin(), list.end()), "OTHER.TXT\nSECRET.ZIP\n");

    ASSERT_EQ(set_hidden(folder, "SECRET.ZIP", false), 0);
    EXPECT_FALSE(is_hidden(folder, "SECRET.ZIP"));
    ASSERT_EQ(set_hidden(folder, "OTHER.TXT", false), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / ".zq-hidden"));   // no empty list is left behind
    EXPECT_NE(set_hidden(folder, "../ESCAPE", true), 0);
    EXPECT_NE(set_hidden(folder, "LONGFILENAME.TXT", true), 0);

    // While another node changes the list, a change waits for the caller to try again.
    {
        // The inner scope matters: the holder closes at its brace, and only then can the same call
        // below succeed. A busy list gives an error code at once instead of blocking.
        auto holder = platform::share_open(folder / ".zq-hidden", {platform::Access::ReadWrite, platform::Share::DenyAll,
                                                                    platform::Create::IfMissing});
        ASSERT_TRUE(holder);
        EXPECT_EQ(set_hidden(folder, "BUSY.ZIP", true), platform::kDosAccessDenied);
    }
    EXPECT_EQ(set_hidden(folder, "BUSY.ZIP", true), 0);

    // A list edited by hand: CR LF, blanks, junk lines.
    tree.write("area/.zq-hidden", "  hand.zip \r\n\r\n../../etc/passwd\r\nNOT AN 8.3 NAME\r\n");
    EXPECT_TRUE(is_hidden(folder, "HAND.ZIP"));
    // Of the four lines just one is a valid name once its blanks and CR are stripped; the others
    // are dropped without failing the read.
    EXPECT_EQ(HiddenNames::read(folder).names().size(), 1u);
}

TEST(AreaWalk, ListsWhatADirectorySearchWouldShow) {
    zq::testing::TempFolder tree;
    tree.file_of_size("area/readme.TXT", 10);
    tree.file_of_size("area/ZETA.ZIP", 20);
    tree.file_of_size("area/Alpha.arc", 30);
    tree.file_of_size("area/a long name.txt", 1);
    tree.file_of_size("area/toolongname.zip", 1);
    // A dot file appears neither among the files nor among the skipped entries below; the same
    // holds for the .zq-hidden list that set_hidden creates here.
    tree.file_of_size("area/.profile", 1);
    // The three sizes differ so that the record shows which of the files won: size 2 can only be
    // DUP.TXT.
    tree.file_of_size("area/dup.txt", 1);
    tree.file_of_size("area/DUP.TXT", 2);
    tree.file_of_size("area/Dup.Txt", 3);
    tree.folder("area/games");
    tree.folder("area/Apps");
    tree.folder("area/empty dir");
    std::filesystem::create_directory_symlink(tree.path() / "area/games", tree.path() / "area/LINK");
    std::filesystem::create_symlink(tree.path() / "area/ZETA.ZIP", tree.path() / "area/ZLINK.ZIP");
    std::filesystem::create_symlink(tree.path() / "nowhere", tree.path() / "area/DANGLE.ZIP");
    tree.file_of_size("secrets/passwd", 5);
    std::filesystem::create_symlink(tree.path() / "secrets/passwd", tree.path() / "area/PASSWD");
    // The target is relative to the link's own folder and contains dot parts, so it must be
    // resolved before it is compared with the roots. It leads back into the area and is therefore
    // listed.
    std::filesystem::create_symlink("../area/./ZETA.ZIP", tree.path() / "area/RELINK.ZIP");
    ::mkfifo((tree.path() / "area/PIPE").c_str(), 0600);
    ASSERT_EQ(set_hidden(tree.path() / "area", "ZETA.ZIP", true), 0);
    ::chmod((tree.path() / "area/readme.TXT").c_str(), 0444);
    zq::testing::stamp_file(tree.path() / "area/Alpha.arc", 946'684'800);   // 2000-01-01 00:00 UTC

    // One of the roots does not exist; that must not make the walk fail.
    auto walked = walk_directory(tree.path() / "area", link_roots({tree.path() / "area", tree.path() / "missing"}));
    ASSERT_TRUE(walked);
    // Sorting uses the upper-case DOS names, and the checks by index further down rely on this
    // order. ZETA.ZIP is listed although it is hidden: the mark sets an attribute and does not
    // remove the file.
    EXPECT_EQ(names_of(*walked), (std::vector<std::string>{"ALPHA.ARC", "DUP.TXT", "README.TXT", "RELINK.ZIP",
                                                           "ZETA.ZIP", "ZLINK.ZIP", "APPS\\", "GAMES\\"}));
    const WalkedFile& alpha = walked->files[0];
    EXPECT_EQ(alpha.host_path, tree.path() / "area/Alpha.arc");
    EXPECT_EQ(alpha.record.name.text(), "ALPHA.ARC");
    EXPECT_TRUE(alpha.record.extension.empty());
    EXPECT_EQ(alpha.record.size, 30);
    EXPECT_EQ(alpha.record.attributes, formats::kAttributeArchive);
    // The expected stamp goes through the same local time conversion, so the test holds in
    // whatever time zone it runs.
    auto stamp = platform::pack_dos_datetime(platform::to_local_seconds(946'684'800));
    EXPECT_EQ(alpha.record.date, stamp.date);
    EXPECT_EQ(alpha.record.time, stamp.time);
    // Of the names that differ only in case, the upper-case one is what a lookup finds.
    EXPECT_EQ(walked->files[1].host_path, tree.path() / "area/DUP.TXT");
    EXPECT_EQ(walked->files[1].record.size, 2);
    EXPECT_EQ(walked->files[2].record.attributes, formats::kAttributeArchive | formats::kAttributeReadOnly);
    EXPECT_EQ(walked->files[4].record.attributes, formats::kAttributeArchive | formats::kAttributeHidden);

    // A multiset ignores the order in which entries were skipped but still counts repeats. LINK is
    // refused although its target lies inside the area, since links to directories are not
    // followed.
    std::multiset<std::pair<std::string, SkipReason>> skipped;
    for (const auto& each : walked->skipped) skipped.insert({each.host_path.filename().string(), each.reason});
    EXPECT_EQ(skipped, (std::multiset<std::pair<std::string, SkipReason>>{
                           {"a long name.txt", SkipReason::NotDos83Name},
                           {"toolongname.zip", SkipReason::NotDos83Name},
                           {"empty dir", SkipReason::NotDos83Name},
                           {"dup.txt", SkipReason::CaseDuplicate},
                           {"Dup.Txt", SkipReason::CaseDuplicate},
                           {"LINK", SkipReason::SymbolicLink},
                           {"PASSWD", SkipReason::LinkOutside},
                           {"DANGLE.ZIP", SkipReason::DanglingLink},
                           {"PIPE", SkipReason::NotAFile},
                       }));
    // A link is judged by where it leads: with its target's folder among the roots it is listed.
    auto wider = walk_directory(tree.path() / "area", link_roots({tree.path() / "area", tree.path() / "secrets"}));
    ASSERT_TRUE(wider);
    // PASSWD joins the six files listed before; the other links fare as they did.
    EXPECT_EQ(wider->files.size(), 7u);

    EXPECT_FALSE(walk_directory(tree.path() / "missing", {}));
}

TEST(AreaIndex, WalksDepthFirstAndSortedWithADirectoryRecordPerDirectoryWithFiles) {
    zq::testing::TempFolder tree;
    tree.file_of_size("files/b.zip", 1);
    tree.file_of_size("files/A.ZIP", 2);
    tree.file_of_size("files/zoo/deep/down/x.txt", 3);
    tree.folder("files/zoo/empty");
    tree.file_of_size("files/games/chess.arc", 4);
    tree.file_of_size("files/games/sub/go.arc", 5);
    std::string long_name = "ABCDEFGH";
    std::string relative = "files";
    std::string dos = "C:\\FILES\\";
    // The path starts at 9 characters and gains 9 per level, ending at 90. The extra level that
    // holds LOST.TXT would make 99, over the limit of 95. Both strings must grow together so that
    // dos names the folder in relative.
    while (dos.size() + 9 <= 95) {
        relative += "/" + long_name;
        dos += long_name + "\\";
    }
    tree.file_of_size(relative + "/FITS.TXT", 6);
    tree.file_of_size(relative + "/ABCDEFGH/LOST.TXT", 7);   // its directory would not fit a record

    // The DOS root is given in lower case with a slash and no closing separator; the layout below
    // shows it normalized to C:\FILES\.
    auto index = index_area(tree.path() / "files", "c:/files", {});
    ASSERT_TRUE(index);
    std::vector<std::string> layout;
    // Flattens the index into one list, so a single comparison covers the order of directories,
    // the order of files and which file belongs where. Directories without files of their own,
    // such as ZOO and ZOO\DEEP, get no line, yet the walk still passes through them.
    for (const auto& directory : index->directories) {
        layout.push_back(directory.path);
        for (const auto& file : directory.files) layout.push_back("  " + std::string(file.name.text()));
    }
    EXPECT_EQ(layout, (std::vector<std::string>{"C:\\FILES\\", "  A.ZIP", "  B.ZIP", dos, "  FITS.TXT",
                                                "C:\\FILES\\GAMES\\", "  CHESS.ARC", "C:\\FILES\\GAMES\\SUB\\",
                                                "  GO.ARC", "C:\\FILES\\ZOO\\DEEP\\DOWN\\", "  X.TXT"}));
    EXPECT_EQ(index->file_count, 6u);
    ASSERT_EQ(index->skipped.size(), 1u);
    EXPECT_EQ(index->skipped[0].reason, SkipReason::PathTooLong);

    // The host folder exists in this call, so the error can only come from the DOS path, which has
    // no drive.
    EXPECT_EQ(index_area(tree.path() / "files", "/srv/files/", {}).error().problem, IndexProblem::UnusableDosPath);
    EXPECT_EQ(index_area(tree.path() / "nothing", "C:\\NOTHING\\", {}).error().problem, IndexProblem::RootMissing);
}

}  // namespace
}  // namespace zq::files
