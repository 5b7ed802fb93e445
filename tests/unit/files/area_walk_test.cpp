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
#include "temp_tree.h"

namespace zq::files {
namespace {

std::vector<std::string> names_of(const WalkedDirectory& walked) {
    std::vector<std::string> names;
    for (const auto& file : walked.files) names.push_back(file.name);
    for (const auto& sub : walked.subdirectories) names.push_back(sub.name + "\\");
    return names;
}

TEST(HiddenFiles, MarksAreKeptPerDirectoryAndIgnoreCase) {
    testing::TempTree tree;
    auto folder = tree.folder("area");
    EXPECT_FALSE(is_hidden(folder, "SECRET.ZIP"));
    ASSERT_EQ(set_hidden(folder, "secret.zip", true), 0);
    ASSERT_EQ(set_hidden(folder, "OTHER.TXT", true), 0);
    EXPECT_TRUE(is_hidden(folder, "SECRET.ZIP"));
    EXPECT_TRUE(is_hidden(folder, "Secret.Zip"));
    EXPECT_FALSE(is_hidden(tree.folder("area/sub"), "SECRET.ZIP"));
    auto list = testing::TempTree::read(folder / ".zq-hidden");
    EXPECT_EQ(std::string(list.begin(), list.end()), "OTHER.TXT\nSECRET.ZIP\n");

    ASSERT_EQ(set_hidden(folder, "SECRET.ZIP", false), 0);
    EXPECT_FALSE(is_hidden(folder, "SECRET.ZIP"));
    ASSERT_EQ(set_hidden(folder, "OTHER.TXT", false), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / ".zq-hidden"));   // no empty list is left behind
    EXPECT_NE(set_hidden(folder, "../ESCAPE", true), 0);
    EXPECT_NE(set_hidden(folder, "LONGFILENAME.TXT", true), 0);

    // While another node changes the list, a change waits for the caller to try again.
    {
        auto holder = platform::share_open(folder / ".zq-hidden", {platform::Access::ReadWrite, platform::Share::DenyAll,
                                                                    platform::Create::IfMissing});
        ASSERT_TRUE(holder);
        EXPECT_EQ(set_hidden(folder, "BUSY.ZIP", true), platform::kDosAccessDenied);
    }
    EXPECT_EQ(set_hidden(folder, "BUSY.ZIP", true), 0);

    // A list edited by hand: CR LF, blanks, junk lines.
    tree.text("area/.zq-hidden", "  hand.zip \r\n\r\n../../etc/passwd\r\nNOT AN 8.3 NAME\r\n");
    EXPECT_TRUE(is_hidden(folder, "HAND.ZIP"));
    EXPECT_EQ(HiddenNames::read(folder).names().size(), 1u);
}

TEST(AreaWalk, ListsWhatADirectorySearchWouldShow) {
    testing::TempTree tree;
    tree.file("area/readme.TXT", 10);
    tree.file("area/ZETA.ZIP", 20);
    tree.file("area/Alpha.arc", 30);
    tree.file("area/a long name.txt", 1);
    tree.file("area/toolongname.zip", 1);
    tree.file("area/.profile", 1);
    tree.file("area/dup.txt", 1);
    tree.file("area/DUP.TXT", 2);
    tree.file("area/Dup.Txt", 3);
    tree.folder("area/games");
    tree.folder("area/Apps");
    tree.folder("area/empty dir");
    std::filesystem::create_directory_symlink(tree.root() / "area/games", tree.root() / "area/LINK");
    std::filesystem::create_symlink(tree.root() / "area/ZETA.ZIP", tree.root() / "area/ZLINK.ZIP");
    std::filesystem::create_symlink(tree.root() / "nowhere", tree.root() / "area/DANGLE.ZIP");
    tree.file("secrets/passwd", 5);
    std::filesystem::create_symlink(tree.root() / "secrets/passwd", tree.root() / "area/PASSWD");
    std::filesystem::create_symlink("../area/./ZETA.ZIP", tree.root() / "area/RELINK.ZIP");
    ::mkfifo((tree.root() / "area/PIPE").c_str(), 0600);
    ASSERT_EQ(set_hidden(tree.root() / "area", "ZETA.ZIP", true), 0);
    ::chmod((tree.root() / "area/readme.TXT").c_str(), 0444);
    testing::TempTree::stamp(tree.root() / "area/Alpha.arc", 946'684'800);   // 2000-01-01 00:00 UTC

    auto walked = walk_directory(tree.root() / "area", link_roots({tree.root() / "area", tree.root() / "missing"}));
    ASSERT_TRUE(walked);
    EXPECT_EQ(names_of(*walked), (std::vector<std::string>{"ALPHA.ARC", "DUP.TXT", "README.TXT", "RELINK.ZIP",
                                                           "ZETA.ZIP", "ZLINK.ZIP", "APPS\\", "GAMES\\"}));
    const WalkedFile& alpha = walked->files[0];
    EXPECT_EQ(alpha.host_path, tree.root() / "area/Alpha.arc");
    EXPECT_EQ(alpha.record.name.text(), "ALPHA.ARC");
    EXPECT_TRUE(alpha.record.extension.empty());
    EXPECT_EQ(alpha.record.size, 30);
    EXPECT_EQ(alpha.record.attributes, formats::kAttributeArchive);
    auto stamp = platform::pack_dos_datetime(platform::to_local_seconds(946'684'800));
    EXPECT_EQ(alpha.record.date, stamp.date);
    EXPECT_EQ(alpha.record.time, stamp.time);
    // Of the names that differ only in case, the upper-case one is what a lookup finds.
    EXPECT_EQ(walked->files[1].host_path, tree.root() / "area/DUP.TXT");
    EXPECT_EQ(walked->files[1].record.size, 2);
    EXPECT_EQ(walked->files[2].record.attributes, formats::kAttributeArchive | formats::kAttributeReadOnly);
    EXPECT_EQ(walked->files[4].record.attributes, formats::kAttributeArchive | formats::kAttributeHidden);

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
    auto wider = walk_directory(tree.root() / "area", link_roots({tree.root() / "area", tree.root() / "secrets"}));
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->files.size(), 7u);

    EXPECT_FALSE(walk_directory(tree.root() / "missing", {}));
}

TEST(AreaIndex, WalksDepthFirstAndSortedWithADirectoryRecordPerDirectoryWithFiles) {
    testing::TempTree tree;
    tree.file("files/b.zip", 1);
    tree.file("files/A.ZIP", 2);
    tree.file("files/zoo/deep/down/x.txt", 3);
    tree.folder("files/zoo/empty");
    tree.file("files/games/chess.arc", 4);
    tree.file("files/games/sub/go.arc", 5);
    std::string long_name = "ABCDEFGH";
    std::string relative = "files";
    std::string dos = "C:\\FILES\\";
    while (dos.size() + 9 <= 95) {
        relative += "/" + long_name;
        dos += long_name + "\\";
    }
    tree.file(relative + "/FITS.TXT", 6);
    tree.file(relative + "/ABCDEFGH/LOST.TXT", 7);   // its directory would not fit a record

    auto index = index_area(tree.root() / "files", "c:/files", {});
    ASSERT_TRUE(index);
    std::vector<std::string> layout;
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

    EXPECT_EQ(index_area(tree.root() / "files", "/srv/files/", {}).error().problem, IndexProblem::UnusableDosPath);
    EXPECT_EQ(index_area(tree.root() / "nothing", "C:\\NOTHING\\", {}).error().problem, IndexProblem::RootMissing);
}

}  // namespace
}  // namespace zq::files
