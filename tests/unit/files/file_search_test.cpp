#include "files/file_search.h"

#include <gtest/gtest.h>

#include "file_section_fixture.h"
#include "files/file_database.h"
#include "files/hidden_files.h"
#include "platform/share_file.h"
#include "text_matchers.h"

namespace zq::files {
namespace {

formats::FileRecord record(const char* name, std::int32_t size, std::uint8_t attributes = formats::kAttributeArchive) {
    formats::FileRecord file;
    file.name.set(name);
    file.size = size;
    file.attributes = attributes;
    file.date = static_cast<std::uint16_t>((46 << 9) | (12 << 5) | 20);   // 2026-12-20
    return file;
}

class FileSearchTest : public testing::FileSectionTest {
protected:
    void SetUp() override {
        FileSectionTest::SetUp();
        // Area 1 (C:\FILES\) is walked; area 2 (D:\FILES\) has a database.
        file("drive_c/FILES/FOO.ZIP", "zip");
        file("drive_c/FILES/FOOBAR", "no extension");
        file("drive_c/FILES/SUB/DEEP.TXT", "deep");
        std::vector<DatabaseDirectory> database = {
            {"D:\\FILES\\", {record("FOO.ZIP", 1000), record("FOOBAR", 2000), record("NOTE.TXT", 30)}}};
        auto bytes = encode_database(database);
        ASSERT_EQ(platform::replace_file(path("FILES2.BBS"), bytes), 0);
    }

    std::string listing(const std::string& mask) {
        FileSearch search(*node, caller);
        search.mask = mask;
        search.listing = true;
        search.search_areas("", kSearchList | kSearchShow | kSearchAllAreas);
        return caller.transcript();
    }
};

// A database is matched by the mask rules of its records, a walked area as a directory search
// matches: "*.*" passes a name without a dot only on a walk, "FOO*" a name with an extension only
// in a database.
TEST_F(FileSearchTest, MasksOnADatabaseAndOnAWalkedArea) {
    EXPECT_EQ(listing("*.*"),
              "Searching Drive 1\r\n"
              "FOO.ZIP              3 Bytes     FOOBAR              12 Bytes    \r\n"
              "DEEP.TXT             4 Bytes     \r\n"
              "Searching Drive 2\r\n"
              "FOO.ZIP           1000 Bytes     NOTE.TXT            30 Bytes    \r\n");
    caller.clear_transcript();
    EXPECT_EQ(listing("FOO*"),
              "Searching Drive 1\r\n"
              "FOOBAR              12 Bytes     \r\n"
              "Searching Drive 2\r\n"
              "FOO.ZIP           1000 Bytes     FOOBAR            2000 Bytes    \r\n");
}

TEST_F(FileSearchTest, FindingStopsAtTheFirstAreaWithAMatch) {
    FileSearch search(*node, caller);
    search.mask = "FOO.ZIP";
    EXPECT_EQ(search.search_areas("", kSearchAllAreas), 1);
    ASSERT_TRUE(search.found());
    EXPECT_EQ(search.found()->directory, "C:\\FILES\\");
    EXPECT_EQ(search.found()->host_path, path("drive_c/FILES/FOO.ZIP"));
    EXPECT_THAT(caller.transcript(), ::testing::Not(::testing::HasSubstr("Drive 2")));

    search.mask = "FOO*.*";
    EXPECT_EQ(search.search_areas("", kSearchAllAreas | kSearchList), 3);  // FOOBAR has no dot for the database
}

// A private file is found for the upload check but not for a caller's download; the search then
// goes on to the next area.
TEST_F(FileSearchTest, PrivateFilesAreNotFoundForCallersDownloads) {
    ASSERT_EQ(set_hidden(path("drive_c/FILES"), "FOO.ZIP", true), 0);
    FileSearch search(*node, caller);
    search.mask = "FOO.ZIP";
    EXPECT_EQ(search.search_areas("", kSearchAllAreas), 1);
    EXPECT_EQ(search.found()->directory, "C:\\FILES\\");
    search.hide_private_files = true;
    EXPECT_EQ(search.search_areas("", kSearchAllAreas), 1);
    EXPECT_EQ(search.found()->directory, "D:\\FILES\\");
    EXPECT_THAT(listing("*.ZIP"), ::testing::Not(::testing::HasSubstr("PVT")));
}

TEST_F(FileSearchTest, MasksThatNameSomethingOutsideFindNothing) {
    for (const char* mask : {"..\\*.*", "\\*.*", "C:*.*", "/ETC/*", "SUB/DEEP.TXT"}) {
        SCOPED_TRACE(mask);
        caller.clear_transcript();
        FileSearch search(*node, caller);
        search.mask = mask;
        EXPECT_EQ(search.search_areas("", kSearchAllAreas), 0);
        EXPECT_FALSE(search.found());
        EXPECT_EQ(caller.transcript(), "Error Request-Do Not Include Backslashes\r\n");
    }
}

// A walked area lists a link only when it leads into the board's drive folders.
TEST_F(FileSearchTest, AWalkTakesNoLinkThatLeadsOffTheDrives) {
    std::filesystem::create_symlink("/etc/passwd", path("drive_c/FILES/PASSWD"));
    std::filesystem::create_symlink(path("drive_c/FILES/SUB/DEEP.TXT"), path("drive_c/FILES/NEAR.TXT"));
    FileSearch search(*node, caller);
    search.mask = "PASSWD";
    EXPECT_EQ(search.search_areas("", kSearchAllAreas), 0);
    EXPECT_FALSE(search.found());
    search.mask = "NEAR.TXT";
    EXPECT_EQ(search.search_areas("", kSearchAllAreas), 1);
}

TEST(NewerThanReference, ComparesToTheMinute) {
    testing::FileSectionTest::SetUpTestSuite();
    zq::testing::TestNode node;
    zq::testing::ScriptedDialogue caller;
    FileSearch search(*node, caller);
    search.compare_dates = true;
    search.reference = {static_cast<std::uint16_t>((46 << 9) | (12 << 5) | 20), 0};  // 2026-12-20 00:00
    std::uint16_t day = search.reference.date;
    EXPECT_FALSE(search.newer_than_reference(day, 0));
    EXPECT_FALSE(search.newer_than_reference(day, 29));           // seconds do not count
    EXPECT_TRUE(search.newer_than_reference(day, 1 << 5));        // 00:01
    EXPECT_FALSE(search.newer_than_reference(static_cast<std::uint16_t>(day - 1), 23 << 11));
    search.compare_dates = false;
    EXPECT_TRUE(search.newer_than_reference(0, 0));
}

}  // namespace
}  // namespace zq::files
