// The transfer commands up to the hand-over to a protocol: refusals, name rules, the batch ratio,
// estimates, and typed names that try to reach outside the file areas.
#include <gtest/gtest.h>

#include <set>

#include "file_section_fixture.h"
#include "files/download_dialogue.h"
#include "files/file_listings.h"
#include "files/protocol_menu.h"
#include "files/protocol_run.h"
#include "files/upload_dialogue.h"

namespace zq::files {
namespace {

class TransferDialogueTest : public testing::FileSectionTest {
protected:
    void SetUp() override {
        FileSectionTest::SetUp();
        file("drive_c/FILES/FOO.ZIP", std::string(10240, 'z'));
        file("drive_c/FILES/NOTES.TXT", "notes\r\n");
    }
    // One command by a caller who gives these answers and then hangs up, which ends every
    // dialogue; what the caller saw.
    template <typename Command>
    std::string call(Command command, std::deque<std::string> answers) {
        zq::testing::ScriptedDialogue one(std::move(answers));
        one.hang_up_when_done();
        command(*node, one);
        return one.transcript();
    }
    std::string download(std::deque<std::string> answers) { return call(download_file, std::move(answers)); }
    std::string upload(std::deque<std::string> answers) { return call(upload_file, std::move(answers)); }
    bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
    std::size_t level_slot() { return static_cast<std::size_t>(node->call.caller_level - 1); }
};

TEST_F(TransferDialogueTest, NewCallersMayNotTransfer) {
    node->call.caller_level = 1;
    EXPECT_TRUE(has(download({}), "You cannot transfer files yet."));
    EXPECT_TRUE(has(upload({}), "Request Access from Sysop."));
}

TEST_F(TransferDialogueTest, RatioRule) {
    struct Case {
        int level, uploads, downloads;
        bool refused;
    };
    // Limit 5 downloads per upload: 5 / (0 + 1) = 5 is refused, 9 / (1 + 1) = 4 is not, and
    // callers above level 4 are never stopped.
    for (Case c : {Case{4, 0, 5, true}, Case{4, 1, 9, false}, Case{4, 0, 4, false}, Case{5, 0, 50, false}}) {
        SCOPED_TRACE(c.downloads);
        node->call.caller_level = c.level;
        node->config.level_transfer_ratio[level_slot()] = 5;
        node->user.record.uploads = static_cast<std::uint16_t>(c.uploads);
        node->user.record.downloads = static_cast<std::uint16_t>(c.downloads);
        std::string said = download({});
        EXPECT_EQ(has(said, "must upload at least 1 file for every 5 downloaded"), c.refused);
        EXPECT_EQ(has(said, "Select Transfer Protocol:"), !c.refused);
    }
    // In a batch the files already chosen count with the past downloads, also without uploads.
    node->call.caller_level = 4;
    node->user.record.uploads = 0;
    node->user.record.downloads = 4;
    EXPECT_FALSE(ratio_exceeded(*node, 0));
    EXPECT_TRUE(ratio_exceeded(*node, 1));
}

TEST_F(TransferDialogueTest, DailyKilobytes) {
    node->config.level_daily_kb[level_slot()] = 100;
    node->user.record.kb_today = 100;
    EXPECT_TRUE(has(download({}), "Select Transfer Protocol:"));
    node->user.record.kb_today = 101;
    std::string said = download({});
    EXPECT_TRUE(has(said, "You have downloaded 101KB today-callers with access_level 5 cannot"));
    EXPECT_FALSE(has(said, "Select Transfer Protocol:"));
}

TEST_F(TransferDialogueTest, NotEnoughTimeLeft) {
    // 10 KB at 2400 bit/s: 80 blocks, 45 seconds.
    node->call.time_allowance = node->call.call_start + 30;
    EXPECT_TRUE(has(download({"X", "FOO.ZIP"}), "Not Enough Time Left-Abort"));
    node->call.time_allowance = node->call.call_start + 3600;
    std::string said = download({"X", "FOO.ZIP"});
    EXPECT_TRUE(has(said, "FOO.ZIP: 10240 Bytes")) << said;
    EXPECT_TRUE(has(said, "Estimated Transfer Time:   0 Minutes, 45 Seconds"));
}

TEST_F(TransferDialogueTest, NameRulesAtThePrompts) {
    EXPECT_TRUE(has(download({"A", "FOO.ZIP"}), "File Requires a Non-ASCII Transfer-Abort"));
    node->config.illegal_extension[0] = "EXE";
    EXPECT_TRUE(has(upload({"X", "GAME.EXE"}), "Files With an Extention of EXE Are Not Allowed as Uploads-Abort"));
    // A wild card in an upload name ends the command without a word.
    std::string said = upload({"X", "FOO*.TXT"});
    EXPECT_FALSE(has(said, "Space Remaining"));
    EXPECT_FALSE(has(said, "Re-enter"));
}

TEST_F(TransferDialogueTest, UploadDuplicates) {
    file("drive_d/FILES/UPLOADS/BAR.ARC", "old");
    EXPECT_TRUE(has(upload({"X", "BAR.ARC"}), "The Filename Specified is in Use"));
    EXPECT_TRUE(has(upload({"X", "BAR.ZIP"}), "File BAR.ARC is Already Here-Upload Anyway (y/N)? "));
    // A private file still counts as a duplicate.
    file("drive_c/FILES/SECRET.DOC", "sysop only");
    file("drive_c/FILES/.zq-hidden", "SECRET.DOC\n");
    EXPECT_TRUE(has(upload({"X", "SECRET.DOC"}), "The Filename Specified is in Use"));
    EXPECT_TRUE(has(download({"X", "SECRET.DOC"}), "File not Found"));
}

// Every name a caller can type at a prompt that names an area file stays inside the areas and
// runs nothing: no file outside the areas is offered, created or listed.
TEST_F(TransferDialogueTest, PathVectorsAtEveryPrompt) {
    file("drive_c/SECRET.TXT", "above the area");
    file("SECRET.TXT", "in the board folder");
    auto tree = [&] {
        std::set<std::string> names;
        for (auto& entry : std::filesystem::recursive_directory_iterator(node.folder.path()))
            names.insert(entry.path().string());
        return names;
    };
    const std::set<std::string> before = tree();
    const char* vectors[] = {"..\\SECRET.TXT", "C:SECRET.TXT", "/etc/passwd", "A/B.ZIP", "CON", "CON.TXT",
                             "`id`.Z", "$(id).Z", "..\\..\\*.*"};
    for (const char* vector : vectors) {
        SCOPED_TRACE(vector);
        std::string said = download({"X", vector});
        EXPECT_FALSE(has(said, "Bytes")) << said;
        said = download({"S", vector, ""});
        EXPECT_FALSE(has(said, "Size =")) << said;
        said = upload({"X", vector});
        EXPECT_FALSE(has(said, "Ready to start") && !has(said, vector)) << said;
        said = call(mask_search, {vector});
        EXPECT_FALSE(has(said, "Bytes")) << said;
        EXPECT_EQ(tree(), before);
    }
    EXPECT_EQ(node->user.record.downloads, 0);
    EXPECT_EQ(node->user.record.uploads, 0);
}

TEST(TransferEstimate, SecondsByRate) {
    EXPECT_EQ(estimate_transfer_seconds(0, 2400), 1);
    EXPECT_EQ(estimate_transfer_seconds(128, 2400), 1);
    EXPECT_EQ(estimate_transfer_seconds(10240, 2400), 45);
    EXPECT_EQ(estimate_transfer_seconds(10240, 300), 80 * 4333 / 10000 + 80 * 4 + 1);
    EXPECT_EQ(estimate_transfer_seconds(10240, 38400), 1);
    // 100 MB at 300 bit/s: the product no longer fits 32 bits.
    EXPECT_EQ(estimate_transfer_seconds(100LL * 1024 * 1024, 300), 819200LL * 4333 / 10000 + 819200LL * 4 + 1);
}

TEST(SearchDate, TypedDates) {
    struct Case {
        const char* typed;
        int year, month, day;   // 0: no date, the last call is used
    };
    const Case cases[] = {{"122026", 2026, 12, 20}, {"010199", 1999, 1, 1}, {"063079", 2079, 6, 30},
                          {"130126", 0, 0, 0},      {"003126", 0, 0, 0},    {"123226", 0, 0, 0},
                          {"12AB26", 0, 0, 0},      {"12202", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto date = parse_search_date(c.typed);
        ASSERT_EQ(date.has_value(), c.year != 0);
        if (date) {
            EXPECT_EQ((std::array{date->year, date->month, date->day}), (std::array{c.year, c.month, c.day}));
        }
    }
}

TEST(ExternalArguments, WordsAndValuesStaySeparate) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(external_arguments("DSZ.COM port", 2, 2400, "/x/`id`.Z"), (Words{"DSZ.COM", "port", "2", "2400", "/x/`id`.Z"}));
    EXPECT_EQ(external_arguments("sz  -q %F", 2, 2400, "$(id) & x"), (Words{"sz", "-q", "$(id) & x"}));
    EXPECT_EQ(external_arguments("rz -q %", 2, 2400, "FOO.ZIP"), (Words{"rz", "-q"}));
    EXPECT_EQ(external_arguments("prog %B %P", 3, 9600, "F"), (Words{"prog", "9600", "3"}));
    EXPECT_TRUE(external_arguments("", 2, 2400, "F").empty());
}

}  // namespace
}  // namespace zq::files
