/*
 * Pins two files of fixed-size records: the download history, with 22 bytes per name and count,
 * and the match list, with 16 bytes per name. A history update is first planned as a set of writes
 * plus a final length, then carried out on the file; most cases check the plan in memory, and the
 * rest go through a real file. Names are compared whole and without regard to case in both.
 */
#include <gtest/gtest.h>

#include "files/download_history.h"
#include "files/match_list.h"
#include "temp_folder.h"

namespace zq::files {
namespace {

std::string record(const std::string& name, int count) {
    formats::HistoryRecord r{name, count};
    auto bytes = r.encode();
    return std::string(bytes.begin(), bytes.end());
}

// Carries out a plan on a string as an update would on a file: it grows the text where a write
// passes the end, overwrites in place, then cuts or extends it to the planned length.
std::string applied(const std::string& file, const std::vector<std::string>& names) {
    HistoryPlan plan = plan_history_update(testing::bytes(file), names);
    std::string out = file;
    for (const auto& write : plan.writes) {
        if (out.size() < write.offset + write.record.size()) out.resize(write.offset + write.record.size());
        out.replace(write.offset, write.record.size(), std::string(write.record.begin(), write.record.end()));
    }
    // Without this cut, old bytes past the last record would survive. In the end mark case the 88
    // byte text shrinks to 66.
    out.resize(plan.length);
    return out;
}

TEST(DownloadHistory, CountsWholeNamesAndAppendsNewOnes) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> names;
        std::string expected;
    };
    const std::string two = record("A.ZIP", 4) + record("B.ARC", 1);
    // The end mark and its 21 filler bytes take up exactly one record, so the A.Z record behind
    // them is aligned and would be found by a scan that ignored the mark. The expected count of 1
    // and not 10 shows that it is not. When nothing is appended, the mark stays where it was.
    const Case cases[] = {
        {"existing name", two, {"B.ARC"}, record("A.ZIP", 4) + record("B.ARC", 2)},
        {"any case", two, {"a.zip"}, record("A.ZIP", 5) + record("B.ARC", 1)},
        {"a prefix is another file", two, {"A.Z"}, two + record("A.Z", 1)},
        {"a longer name is another file", two, {"A.ZIPX"}, two + record("A.ZIPX", 1)},
        {"empty history", "", {"NEW.TXT"}, record("NEW.TXT", 1)},
        {"batch in order", two, {"C.TXT", "B.ARC", "D.TXT"}, record("A.ZIP", 4) + record("B.ARC", 2) + record("C.TXT", 1) + record("D.TXT", 1)},
        {"a name twice in a batch", two, {"B.ARC", "b.arc", "N.TXT", "N.TXT"}, record("A.ZIP", 4) + record("B.ARC", 3) + record("N.TXT", 2)},
        {"names never written", two, {"", " LEADING.TXT", "THIRTEENCHARS"}, two},
        {"the end mark ends the data", two + "\x1a" + std::string(21, 'x') + record("A.Z", 9), {"A.Z"}, two + record("A.Z", 1)},
        {"end mark, nothing new", two + "\x1a", {"A.ZIP"}, record("A.ZIP", 5) + record("B.ARC", 1) + "\x1a"},
        {"a short tail is overwritten", two + "GARBAGE", {"N.TXT"}, two + record("N.TXT", 1)},
        {"count held at six digits", record("BIG.ZIP", 999999), {"BIG.ZIP"}, record("BIG.ZIP", 999999)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applied(c.file, c.names), c.expected) << c.what;
    }
    // A record whose count is no number starts again from 0.
    std::string unreadable = "BAD.ZIP       1x2   \r\n";
    // Guards the hand-made record: at another length it would be taken for a short tail and not
    // for a record with a bad count.
    ASSERT_EQ(unreadable.size(), 22u);
    EXPECT_EQ(applied(unreadable, {"BAD.ZIP"}), record("BAD.ZIP", 1));
}

TEST(DownloadHistory, UpdatesTheFileAndShowsProgress) {
    zq::testing::TempFolder tree;
    auto path = tree.path() / "HISTORY.DNL";
    ASSERT_EQ(update_download_history(path, {"FOO.ZIP"}), 0);   // created when missing
    ASSERT_EQ(update_download_history(path, {"FOO.ZIP", "BAR.ZIP"}), 0);
    auto bytes = zq::testing::read_bytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), record("FOO.ZIP", 2) + record("BAR.ZIP", 1));

    std::string many;
    for (int i = 0; i < 1200; ++i) many += record("F" + std::to_string(i) + ".ZIP", 1);
    // Mark and junk make 24 bytes, 2 more than the new record that overwrites them, so the file
    // must also be shortened for the last check to hold.
    tree.write("HISTORY.DNL", many + "\x1a" "junk after the end mark");
    HistoryPlan plan;
    ASSERT_EQ(update_download_history(path, {"NEW.ZIP"}, &plan), 0);
    EXPECT_EQ(plan.dots, 3u);   // records 0, 500 and 1000
    EXPECT_EQ(plan.writes.size(), 1u);
    bytes = zq::testing::read_bytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), many + record("NEW.ZIP", 1));
}

TEST(MatchList, StoresAtMost499NamesAndReadsThemBack) {
    EXPECT_EQ(match_list_name(3), "TEMP3");
    zq::testing::TempFolder tree;
    auto path = tree.path() / "TEMP3";
    auto list = MatchList::create(path);
    ASSERT_TRUE(list);
    // Adding past the limit is no error: the count goes on to 600, while the file stays at 499 *
    // 16 = 7984 bytes. Callers therefore cannot take the count as the number of stored names.
    for (int i = 0; i < 600; ++i) ASSERT_EQ(list->add("F" + std::to_string(i) + ".ZIP"), 0);
    EXPECT_EQ(list->count(), 600u);
    EXPECT_EQ(std::filesystem::file_size(path), 499u * 16);
    auto names = list->read_back();
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 499u);
    EXPECT_EQ(names->front(), "F0.ZIP");
    EXPECT_EQ(names->back(), "F498.ZIP");
    EXPECT_TRUE(match_list_holds(*names, "f10.zip"));
    EXPECT_FALSE(match_list_holds(*names, "F10.ZI"));
    // F499.ZIP was the 500th name added and so the first one not stored.
    EXPECT_FALSE(match_list_holds(*names, "F499.ZIP"));
    EXPECT_EQ(list->remove(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Two full records of 16 bytes, 7 + 9 and 3 + 13, then 5 bytes that make no record and are
    // ignored. The padding blanks are stripped from the names.
    std::string raw = std::string("FOO.ZIP") + std::string(9, ' ') + "BAR" + std::string(13, ' ') + "SHORT";
    EXPECT_EQ(parse_match_list(testing::bytes(raw)), (std::vector<std::string>{"FOO.ZIP", "BAR"}));
}

}  // namespace
}  // namespace zq::files
