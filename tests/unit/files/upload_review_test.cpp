// The sysop's review of the upload directory: install (with the real move program), removal of
// descriptions, add, hide and show.
#include "files/upload_review.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "file_section_fixture.h"
#include "files/hidden_files.h"
#include "formats/upload_description.h"
#include "test_files.h"

namespace zq::files {
namespace {

using formats::UploadDescription;

// Logs the sysop on at the node's own console dialogue, caller, and keeps the directory files in
// the node's folder. Tests queue answers first, run one review command, then compare the
// transcript, the files on disk and the records in UPLOADS.DSC.
class UploadReviewTest : public testing::FileSectionTest {
protected:
    void SetUp() override {
        FileSectionTest::SetUp();
        node->call.caller_name = "THE SYSOP";
        node->call.caller_level = 10;
        node->config.sysop_name = "THE SYSOP";
        node->config.sysop_name_upper = "THE SYSOP";
        node->config.text_path = node.folder.dir();
        // The move program runs as a child of the node: it finds drive D: and is found on PATH.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (std::string(ZQ_BIN_DIR) + ":" + old_path_).c_str(), 1);
        ::setenv("ZQBBS_DRIVE_D", path("drive_d").c_str(), 1);
        // The destination folder must exist for a move to succeed; the failing test names one that
        // does not.
        std::filesystem::create_directories(path("drive_d/FILES/DIR5"));
    }
    // The environment belongs to the whole test process, so a changed PATH or drive would reach
    // the tests that run afterwards.
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unsetenv("ZQBBS_DRIVE_D");
    }

    // The fields other than name, uploader and privacy are fixed, because kGameEntry and the DIR7
    // text are the printed form of exactly these values.
    static UploadDescription description(std::string_view name, std::string_view uploader, bool hidden = false) {
        UploadDescription record;
        record.name.set(name);
        record.uploader.set(uploader);
        record.date.set("Wed Dec 23 13:51:59 2026");
        record.size = 3000;
        record.set_private(hidden);
        record.lines[0].set("A fine game");
        record.lines[1].set("with two lines");
        return record;
    }
    // Records lie back to back without a header, so record n starts at n * kSize; the order given
    // here is the order the commands search.
    void write_descriptions(const std::vector<UploadDescription>& records) {
        std::string bytes;
        for (const auto& record : records) {
            auto encoded = record.encode();
            bytes.append(encoded.begin(), encoded.end());
        }
        file("UPLOADS.DSC", bytes);
    }
    std::vector<std::string> description_names() {
        auto bytes = zq::testing::read_bytes(path("UPLOADS.DSC"));
        std::vector<std::string> names;
        // The bound counts whole records only; a shorter rest at the end of the file would be
        // passed over.
        for (std::size_t at = 0; at + UploadDescription::kSize <= bytes.size(); at += UploadDescription::kSize)
            names.emplace_back(UploadDescription::decode(std::span<const std::uint8_t, UploadDescription::kSize>(
                                                             bytes.data() + at, UploadDescription::kSize))
                                   .name.text());
        return names;
    }
    std::string text(const std::string& relative) { return zq::testing::read_text(path(relative)); }
    bool said(std::string_view what) { return caller.transcript().find(what) != std::string::npos; }

    std::string old_path_;
};

// The entry made from description("GAME.ZIP", "JOHN SMITH"): 3000 bytes show as 2K because 3000 /
// 1024 is cut to 2, the two filled lines follow, and a blank line closes the entry.
constexpr std::string_view kGameEntry =
    "   GAME.ZIP        2K   Uploaded Wed Dec 23 13:51:59 2026\r\n"
    "                        A fine game\r\n"
    "                        with two lines\r\n"
    "                        Uploaded by JOHN SMITH\r\n"
    "\r\n";

TEST_F(UploadReviewTest, InstallMovesTheFileAndWritesBothDirectoryFiles) {
    file("drive_d/FILES/UPLOADS/GAME.ZIP", std::string(3000, 'g'));
    file("FILES1.BBS", "");
    // OTHER.ZIP comes first, so the install must find its record by name and leave the one before
    // it in place.
    write_descriptions({description("OTHER.ZIP", "ANN LEE"), description("GAME.ZIP", "JOHN SMITH")});
    // A line that begins with a colon separates header from entries, whatever follows the colon.
    // The new entry goes straight after it, above the older ones.
    file("DIR5", "Games of all kinds\r\n: name  size\r\n   OLD.ZIP   1K\r\n");
    file("DIR5.ANS", "\x1b[1mGames\r\n:\r\n\x1b[0m   OLD.ZIP   1K\r\n");
    caller.answer("game.zip");
    // The last part, DIR5, also gives the number of the directory file, so no question about it
    // may appear.
    caller.answer("D:\\FILES\\DIR5");
    install_upload(*node, caller);

    EXPECT_TRUE(said("File Moved to DOS directory")) << caller.transcript();
    EXPECT_FALSE(said("Enter Number of dir text file"));
    EXPECT_TRUE(std::filesystem::exists(path("drive_d/FILES/DIR5/GAME.ZIP")));
    EXPECT_FALSE(std::filesystem::exists(path("drive_d/FILES/UPLOADS/GAME.ZIP")));
    EXPECT_EQ(text("DIR5"), "Games of all kinds\r\n: name  size\r\n" + std::string(kGameEntry) + "   OLD.ZIP   1K\r\n");
    EXPECT_EQ(text("DIR5.ANS"), "\x1b[1mGames\r\n:\r\n" + std::string(kGameEntry) + "\x1b[0m   OLD.ZIP   1K\r\n");
    EXPECT_EQ(description_names(), std::vector<std::string>{"OTHER.ZIP"});
    EXPECT_TRUE(node->session.directory_mismatch);
    // Nothing of the replacements is left beside the files.
    for (const auto& entry : std::filesystem::directory_iterator(node.folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A destination that names no DIR file asks for the number until it is one the board has; a
// colon on the first line puts the entry second; a private upload stays hidden where it goes.
TEST_F(UploadReviewTest, InstallAsksTheNumberAndKeepsAPrivateFileHidden) {
    file("drive_d/FILES/GAMES/README", "");
    file("drive_d/FILES/UPLOADS/GAME.ZIP", "tiny");
    ASSERT_EQ(set_hidden(path("drive_d/FILES/UPLOADS"), "GAME.ZIP", true), 0);
    // The uploader is the sysop, and the expected DIR7 entry has no "Uploaded by" line, unlike
    // kGameEntry.
    write_descriptions({description("GAME.ZIP", "THE SYSOP", true)});
    file("DIR7", ":\r\nrest\r\n");
    // "n" declines to un-hide the file, 40 is refused as a directory number, and 7 is accepted.
    for (const char* answer : {"GAME.ZIP", "D:\\FILES\\GAMES", "n", "40", "7"}) caller.answer(answer);
    install_upload(*node, caller);

    EXPECT_TRUE(said("Un-Hide File (y/N? ")) << caller.transcript();
    // The size still reads 2K although the file on disk holds four bytes: it comes from the
    // description record, not from the disk.
    EXPECT_EQ(text("DIR7"),
              ":\r\n   GAME.ZIP        2K   Uploaded Wed Dec 23 13:51:59 2026\r\n"
              "                        A fine game\r\n                        with two lines\r\n\r\nrest\r\n");
    // A missing ANSI version is only reported; the plain file has been updated all the same.
    EXPECT_TRUE(said("ANSI Directory File " + node.folder.dir() + "DIR7.ANS Not Found, Not Updated"));
    // The hidden mark is kept per folder, so it has to be set at the destination and cleared at
    // the source.
    EXPECT_TRUE(is_hidden(path("drive_d/FILES/GAMES"), "GAME.ZIP"));
    EXPECT_FALSE(is_hidden(path("drive_d/FILES/UPLOADS"), "GAME.ZIP"));
    EXPECT_TRUE(description_names().empty());
}

// A directory file without a separator takes no entry: it and the description stay as they were.
// A move that fails changes nothing at all.
TEST_F(UploadReviewTest, RefusedInstallsLeaveTheFilesAlone) {
    file("drive_d/FILES/UPLOADS/GAME.ZIP", "tiny");
    write_descriptions({description("GAME.ZIP", "JOHN SMITH")});
    const std::string header = "No separator in this header\r\n   OLD.ZIP\r\n";
    file("DIR5", header);
    // The failing move comes first: it leaves GAME.ZIP in the upload folder, where the second
    // install needs to find it.
    for (const char* answer : {"GAME.ZIP", "D:\\FILES\\NOSUCH"}) caller.answer(answer);
    install_upload(*node, caller);
    EXPECT_TRUE(said("Unable to MOVE File-Is the MOVE program in this directory?")) << caller.transcript();
    EXPECT_TRUE(std::filesystem::exists(path("drive_d/FILES/UPLOADS/GAME.ZIP")));
    // The flag tells that the files no longer match the listings, so a move that failed must not
    // raise it.
    EXPECT_FALSE(node->session.directory_mismatch);

    // This destination exists, so the install gets as far as DIR5, whose header has no colon line
    // to place the entry after.
    for (const char* answer : {"GAME.ZIP", "D:\\FILES\\DIR5"}) caller.answer(answer);
    install_upload(*node, caller);
    EXPECT_TRUE(said("Improperly Formatted Directory File Encountered. You Must Place")) << caller.transcript();
    EXPECT_TRUE(said("File Description has NOT been installed!  Install Abort."));
    EXPECT_EQ(text("DIR5"), header);
    EXPECT_EQ(description_names(), std::vector<std::string>{"GAME.ZIP"});
}

TEST(DirectoryOfDestination, NamesTheDirFile) {
    struct Case {
        std::string_view destination;
        int number;
        char page;
    };
    // Letter case and a closing backslash do not matter: d:dir3a gives 3 and page A. A page is one
    // accepted letter directly after the digits, so DIR5X and DIR5BC keep number 5 without a page.
    // No digits give 0, and a number too long for an int stops at 1000 instead of overflowing.
    const Case cases[] = {
        {"D:\\FILES\\DIR5", 5, '\0'},   {"D:\\FILES\\GAMES", 0, '\0'}, {"D:\\FILES\\DIR5X", 5, '\0'},
        {"D:\\FILES\\DIR17B\\", 17, 'B'}, {"d:dir3a", 3, 'A'},          {"D:\\FILES\\DIR", 0, '\0'},
        {"D:\\DIR99999999999", 1000, '\0'}, {"D:\\FILES\\DIR5BC", 5, '\0'},
    };
    for (const Case& c : cases) {
        DirectoryTarget target = directory_of_destination(c.destination);
        EXPECT_EQ(target.number, c.number) << c.destination;
        EXPECT_EQ(target.page, c.page) << c.destination;
    }
}

// Only the first of two descriptions of one name goes; the file goes only when asked.
TEST_F(UploadReviewTest, DeleteTakesTheFirstDescriptionAndTheFileOnRequest) {
    file("FILES1.BBS", "");
    file("drive_d/FILES/UPLOADS/GAME.ZIP", "tiny");
    // The mark is set beforehand to show that it goes with the file; left behind, it would hide a
    // later upload of the same name.
    ASSERT_EQ(set_hidden(path("drive_d/FILES/UPLOADS"), "GAME.ZIP", true), 0);
    // The third record repeats the first name, so the result tells removal of the first match from
    // removal of every match.
    write_descriptions({description("GAME.ZIP", "A"), description("OTHER.ZIP", "B"), description("GAME.ZIP", "C")});
    for (const char* answer : {"game.zip", "y"}) caller.answer(answer);
    delete_upload(*node, caller);
    EXPECT_TRUE(said("File Deleted")) << caller.transcript();
    EXPECT_FALSE(std::filesystem::exists(path("drive_d/FILES/UPLOADS/GAME.ZIP")));
    EXPECT_FALSE(is_hidden(path("drive_d/FILES/UPLOADS"), "GAME.ZIP"));
    EXPECT_EQ(description_names(), (std::vector<std::string>{"OTHER.ZIP", "GAME.ZIP"}));
    EXPECT_TRUE(node->session.directory_mismatch);

    // Without this, the prompt from the deletion above could still be found in the transcript and
    // fail the last check.
    caller.clear_transcript();
    // Even with AskDelete::Yes the question about the file is not put when no description matches.
    EXPECT_FALSE(remove_description(*node, caller, "NONE.ZIP", AskDelete::Yes));
    EXPECT_TRUE(said("File Not Found in Upload Descriptions"));
    EXPECT_FALSE(said("Delete File on Disk"));
}

TEST_F(UploadReviewTest, AddStoresADescriptionForAFileAlreadyThere) {
    file("drive_d/FILES/UPLOADS/TOOL.ZIP", std::string(5000, 't'));
    // The empty answer ends the description after one line; the remaining answers go to the
    // prompts that follow it.
    for (const char* answer : {"tool.zip", "n", "A handy tool", "", "y", "n"}) caller.answer(answer);
    EXPECT_EQ(add_upload(*node, caller), 0);
    ASSERT_EQ(description_names(), std::vector<std::string>{"TOOL.ZIP"});
    auto bytes = zq::testing::read_bytes(path("UPLOADS.DSC"));
    auto record = UploadDescription::decode(std::span<const std::uint8_t, UploadDescription::kSize>(bytes.data(),
                                                                                               UploadDescription::kSize));
    // The size is taken from the file on disk, and the uploader is the caller named in SetUp.
    EXPECT_EQ(record.size, 5000);
    EXPECT_EQ(record.uploader.text(), "THE SYSOP");
    EXPECT_EQ(record.description(), std::vector<std::string_view>{"A handy tool"});

    caller.clear_transcript();
    // A name that is not in the upload folder ends the command before a record is written, so the
    // count stays at one.
    caller.answer("missing.zip");
    EXPECT_EQ(add_upload(*node, caller), 0);
    EXPECT_TRUE(said("Abort or File Not Found in Upload Dir"));
    EXPECT_EQ(description_names().size(), 1u);
}

TEST_F(UploadReviewTest, HideAndShowSetTheMarkAndThePrivateFlag) {
    file("drive_d/FILES/UPLOADS/GAME.ZIP", "tiny");
    write_descriptions({description("OTHER.ZIP", "A"), description("GAME.ZIP", "B")});
    // Reads the second record afresh from disk at each call, which is where GAME.ZIP was written;
    // an update that hit the first record would leave this flag unchanged.
    auto flag = [&] {
        auto bytes = zq::testing::read_bytes(path("UPLOADS.DSC"));
        return UploadDescription::decode(std::span<const std::uint8_t, UploadDescription::kSize>(
                                             bytes.data() + UploadDescription::kSize, UploadDescription::kSize))
            .private_flag;
    };
    caller.answer("game.zip");
    set_upload_visibility(*node, caller, Visibility::Hidden);
    EXPECT_TRUE(said("Upload Description Updated")) << caller.transcript();
    EXPECT_TRUE(is_hidden(path("drive_d/FILES/UPLOADS"), "GAME.ZIP"));
    EXPECT_EQ(flag(), 1);

    caller.answer("GAME.ZIP");
    // Showing must undo both halves of hiding, the mark in the folder and the flag in the record,
    // or the two would disagree.
    set_upload_visibility(*node, caller, Visibility::Shown);
    EXPECT_FALSE(is_hidden(path("drive_d/FILES/UPLOADS"), "GAME.ZIP"));
    EXPECT_EQ(flag(), 0);

    caller.clear_transcript();
    caller.answer("NONE.ZIP");
    set_upload_visibility(*node, caller, Visibility::Hidden);
    // The file and its description are looked up separately, and each reports its own failure, in
    // this order.
    EXPECT_TRUE(said("File Not Found\r\nFile Not Found in Upload Descriptions"));
}

}  // namespace
}  // namespace zq::files
