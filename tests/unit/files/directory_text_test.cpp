/*
 * Pins the text format of directory listings from both sides: reading splits the text below the
 * first colon into entries by the leading blanks of each line, and writing formats a new entry and
 * puts it right below the colon line. The two sides must agree on columns, because a description
 * line is recognized by its indent alone. An end mark, byte 0x1A, closes the text for both.
 * Missing files and texts without a usable colon line are refused or give no entries.
 */
#include <gtest/gtest.h>

#include "files/directory_text.h"
#include "temp_folder.h"

namespace zq::files {
namespace {

using testing::bytes;

TEST(DirectoryText, FileNamesAndPages) {
    EXPECT_EQ(directory_file_name(7), "DIR7");
    EXPECT_EQ(directory_file_name(17, 'B'), "DIR17B");
    EXPECT_EQ(ansi_twin_name("DIR17B"), "DIR17B.ANS");
    EXPECT_TRUE(is_page_letter('A'));
    EXPECT_FALSE(is_page_letter('X'));
    EXPECT_FALSE(is_page_letter('a'));
    std::string pages;
    // Passing '\0' asks for the first letter, and getting '\0' back after Z ends the loop. X is
    // stepped over, which leaves 25 pages.
    for (char page = next_page_letter('\0'); page != '\0'; page = next_page_letter(page)) pages += page;
    EXPECT_EQ(pages, "ABCDEFGHIJKLMNOPQRSTUVWYZ");
}

TEST(DirectoryText, LinesAreClassifiedByTheirLeadingBlanks) {
    struct Case {
        const char* line;
        LineKind kind;
    };
    const Case cases[] = {
        {"", LineKind::Separator},
        {"    x", LineKind::Separator},            // five characters or fewer
        {"FOO.ZIP  12K", LineKind::EntryStart},
        {"    FOO.ZIP", LineKind::EntryStart},      // four blanks
        {"     described", LineKind::Continuation}, // five spaces
        {"\tdescribed", LineKind::Continuation},
        {"  \tdescribed", LineKind::Continuation},  // blank area of 10 columns
        {"                        Uploaded by X", LineKind::Continuation},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_line(c.line), c.kind) << '"' << c.line << '"';
    // A tab adds a flat 8 columns and does not move to the next tab stop: 1 + 8 + 1 = 10, where
    // tab stops would give 9.
    EXPECT_EQ(blank_width(" \t x"), 10u);
}

TEST(DirectoryText, ParsesEntriesAfterTheFirstColon) {
    // The colons in the upload time come after the separator and must not count as one. The empty
    // line closes the first entry, while BAZ.TXT follows BAR.ARC directly and is split off by its
    // lack of indent.
    std::string text =
        "      My Board's Files\r\n"
        "Name          Size   Description\r\n"
        ":\r\n"
        "   FOO.ZIP      12K   Uploaded Wed Dec 23 13:51:59 2026\r\n"
        "                        A fine game\r\n"
        "\tfor two players\r\n"
        "\r\n"
        "BAR.ARC  3K  Utilities\r\n"
        "     more about bar\r\n"
        "BAZ.TXT  1K  " + std::string(100, 'L') + "\r\n"
        "\x1a" "GHOST.ZIP 1K after the end of the text\r\n";
    auto parsed = parse_directory_text(bytes(text));
    ASSERT_TRUE(parsed.has_separator);
    // The body starts right behind the colon itself, not on the next line.
    EXPECT_EQ(text[parsed.body_offset - 1], ':');
    ASSERT_EQ(parsed.entries.size(), 3u);
    EXPECT_EQ(parsed.entries[0].lines.size(), 3u);
    // Offsets count from the start of the whole text, header included, and point at the entry's
    // leading blanks.
    EXPECT_EQ(text.substr(parsed.entries[0].offset, 10), "   FOO.ZIP");
    EXPECT_EQ(parsed.entries[0].lines[2], "\tfor two players");
    EXPECT_EQ(parsed.entries[1].lines, (std::vector<std::string>{"BAR.ARC  3K  Utilities", "     more about bar"}));
    // The line is 13 + 100 = 113 characters long in the text and is cut to the limit.
    EXPECT_EQ(parsed.entries[2].lines[0].size(), kMaxDirectoryLine);

    EXPECT_TRUE(parsed.entries[0].contains("TWO PLAYERS"));
    EXPECT_TRUE(parsed.entries[1].contains("more ABOUT"));
    EXPECT_FALSE(parsed.entries[1].contains("FINE GAME"));
    // A search text may match anywhere in an entry, continuation lines too, but a file name must
    // match whole: neither a prefix nor a longer name counts.
    EXPECT_TRUE(parsed.entries[0].names("foo.zip"));
    EXPECT_FALSE(parsed.entries[0].names("FOO.ZI"));
    EXPECT_FALSE(parsed.entries[0].names("FOO.ZIPX"));

    auto headerless = parse_directory_text(bytes("No colon anywhere\r\nFOO.ZIP 1K\r\n"));
    EXPECT_FALSE(headerless.has_separator);
    EXPECT_TRUE(headerless.entries.empty());
}

TEST(DirectoryText, ReadsAFileAndBoundsIt) {
    zq::testing::TempFolder tree;
    auto path = tree.write("DIR1", ":\r\nFOO.ZIP  1K  one\r\n");
    auto read = read_directory_file(path);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), 1u);
    EXPECT_FALSE(read_directory_file(tree.path() / "DIR2"));
}

TEST(DirectoryText, ColumnPartsCountTabsAsEight) {
    // The parts break at columns 16 and 24. Here 3 + 7 + 6 blanks fill the first 16, and the next
    // 8 hold the size.
    auto parts = column_parts("   FOO.ZIP        12K   Uploaded today");
    EXPECT_EQ(parts.first, "   FOO.ZIP      ");
    EXPECT_EQ(parts.second, "  12K   ");
    EXPECT_EQ(parts.rest, "Uploaded today");
    // With tabs as 8 columns, the first part spans 8 + 2 + 8 = 18. The tab that crosses column 16
    // stays whole in the first part instead of being split.
    auto tabbed = column_parts("\tAB\t\tCD");
    EXPECT_EQ(tabbed.first, "\tAB\t");
    EXPECT_EQ(tabbed.second, "\t");
    EXPECT_EQ(tabbed.rest, "CD");
    auto short_line = column_parts("SHORT");
    EXPECT_EQ(short_line.first, "SHORT");
    EXPECT_EQ(short_line.rest, "");
}

TEST(DirectoryText, WritesEntriesInTheInstalledShape) {
    EntryFacts facts;
    facts.name = "GAME.ZIP";
    facts.size = 5000;
    facts.upload_date = "Wed Dec 23 13:51:59 2026";
    facts.description = {"A fine game", "", "for two players"};
    facts.uploader = "JOHN SMITH";
    // Sizes are cut down to whole K, 5000 / 1024 giving 4, but never below 1K, as the 100 byte
    // case shows. The empty description line is dropped, since a blank line would end the entry
    // when read back.
    EXPECT_EQ(format_entry(facts),
              "   GAME.ZIP        4K   Uploaded Wed Dec 23 13:51:59 2026\r\n"
              "                        A fine game\r\n"
              "                        for two players\r\n"
              "                        Uploaded by JOHN SMITH\r\n"
              "\r\n");
    facts.size = 100;
    facts.description = {};
    facts.uploader = "";
    EXPECT_EQ(format_entry(facts), "   GAME.ZIP        1K   Uploaded Wed Dec 23 13:51:59 2026\r\n\r\n");
}

TEST(DirectoryText, InstallsBelowTheColonLine) {
    struct Case {
        const char* file;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {"Header\r\n:\r\nOLD.ZIP 1K\r\n", "Header\r\n:\r\nNEW\r\nOLD.ZIP 1K\r\n"},
        {":\r\nOLD.ZIP 1K\r\n", ":\r\nNEW\r\nOLD.ZIP 1K\r\n"},     // colon on the first line
        {"Header\r\n:", "Header\r\n:\r\nNEW\r\n"},                 // colon line without a line end
        {"Files: new first\nOLD\n", "Files: new first\nNEW\r\nOLD\n"},
        {"No separator\r\n", nullptr},
        {"Header\r\n\x1a:\r\n", nullptr},                           // a colon after the end mark
    };
    for (const Case& c : cases) {
        // The entry goes in after the end of the colon's line, not after the colon, so text behind
        // it, as in "Files: new first", stays intact. Where that line has no end, a CR LF is added
        // first.
        auto out = insert_entry(bytes(c.file), "NEW\r\n");
        if (c.expected == nullptr) {
            EXPECT_FALSE(out) << c.file;
            continue;
        }
        ASSERT_TRUE(out) << c.file;
        EXPECT_EQ(std::string(out->begin(), out->end()), c.expected);
    }
}

}  // namespace
}  // namespace zq::files
