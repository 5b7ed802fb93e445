/*
 * Checks the fixed-layout records of the file section byte by byte. Most tests build a raw record
 * by hand, decode it, compare the fields and encode it again, so that both the offsets and the
 * bytes no field shows are covered. Damaged values are expected to survive decoding and to be
 * refused only by the checking accessors, such as checked_size. The batch list is plain text and
 * is tested through its parser instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "formats/batch_list.h"
#include "formats/directory_record.h"
#include "formats/file_record.h"
#include "formats/history_record.h"
#include "formats/upload_description.h"

namespace zq::formats {
namespace {

// Text longer than N is cut and shorter text is followed by zeros, so the result has the exact
// length that a decode takes.
template <std::size_t N>
std::array<std::uint8_t, N> bytes_of(std::string_view text) {
    std::array<std::uint8_t, N> out{};
    std::memcpy(out.data(), text.data(), std::min(N, text.size()));
    return out;
}

// Writes no terminator and checks no bounds: the buffer must be zeroed beforehand, and offset plus
// length must stay within it.
void put(std::span<std::uint8_t> to, std::size_t offset, std::string_view text) {
    std::memcpy(to.data() + offset, text.data(), text.size());
}

TEST(FileRecord, DecodesEveryFieldAndWritesTheSameBytesBack) {
    std::array<std::uint8_t, FileRecord::kSize> raw{};
    // The link has no meaning on disk but must come back unchanged from encode, like the junk
    // after the name's terminator.
    raw[0] = 0xDE; raw[1] = 0xAD; raw[2] = 0xBE; raw[3] = 0xEF;  // a stale link
    put(raw, 4, "FOO.ZIP");
    raw[12] = 'x';                                                // junk after the terminator
    put(raw, 17, "ARC");
    raw[22] = 0x22;                                               // hidden + archive
    // Words are stored low byte first, so this is 0x6B21: 13 in the top five bits, 25 in the next
    // six, and 1 in the last five, which counts units of two seconds.
    raw[23] = 0x21; raw[24] = 0x6B;                               // 13:25:02
    // 0x2C95 holds 22 years since 1980, month 4 and day 21.
    raw[25] = 0x95; raw[26] = 0x2C;                               // 2002-04-21
    // 0x00010400 is 65536 + 1024.
    raw[27] = 0x00; raw[28] = 0x04; raw[29] = 0x01; raw[30] = 0x00;  // 66560
    raw[31] = 0x7F;

    FileRecord record = FileRecord::decode(raw);
    EXPECT_EQ(record.name.text(), "FOO.ZIP");
    EXPECT_EQ(record.extension.text(), "ARC");
    EXPECT_EQ(record.attributes, 0x22);
    EXPECT_TRUE(record.hidden());
    EXPECT_EQ(record.time, 0x6B21);
    EXPECT_EQ(record.date, 0x2C95);
    EXPECT_EQ(record.size, 66560);
    EXPECT_EQ(record.checked_size(), 66560u);
    EXPECT_TRUE(record.modified().has_value());
    EXPECT_EQ(record.encode(), raw);
}

TEST(FileRecord, DisplayNameAndValidation) {
    struct Case {
        const char* name;
        const char* extension;
        const char* shown;
    };
    // A name is shown as it stands when the extension field is empty, and gets a dot only when
    // there is an extension to join.
    for (const Case& c : {Case{"FOO.ZIP", "", "FOO.ZIP"}, Case{"FOO", "ZIP", "FOO.ZIP"}, Case{"README", "", "README"}}) {
        FileRecord record;
        record.name.set(c.name);
        record.extension.set(c.extension);
        EXPECT_EQ(record.display_name(), c.shown) << c.name << "|" << c.extension;
    }

    // A name field without its terminator yields its 13 bytes and no more.
    std::array<std::uint8_t, FileRecord::kSize> raw{};
    // 18 bytes fill both neighbouring fields, 13 of name and 5 of extension, so neither has a
    // terminator and a read past the name would show more than 13 letters.
    std::memset(raw.data() + 4, 'A', 18);
    EXPECT_EQ(FileRecord::decode(raw).name.text(), std::string(13, 'A'));
    EXPECT_EQ(FileRecord::decode(raw).extension.text(), std::string(5, 'A'));

    FileRecord damaged;
    damaged.size = -1;
    damaged.date = 0;           // month 0
    EXPECT_FALSE(damaged.checked_size());
    EXPECT_FALSE(damaged.modified());
    // Each part is within its bit field and the month is valid; only a check against the calendar
    // finds that February has no day 30.
    damaged.date = (10 << 9) | (2 << 5) | 30;   // 1990-02-30
    EXPECT_FALSE(damaged.modified());
}

TEST(DirectoryRecord, RoundTripsAndIsToldApartByItsColon) {
    std::array<std::uint8_t, DirectoryRecord::kSize> raw{};
    put(raw, 0, "D:\\FILES\\UPLOADS\\");
    raw[90] = 0x55;   // bytes after the terminator survive
    DirectoryRecord record = DirectoryRecord::decode(raw);
    EXPECT_EQ(record.path.text(), "D:\\FILES\\UPLOADS\\");
    EXPECT_EQ(record.encode(), raw);
    EXPECT_TRUE(DirectoryRecord::starts_here(raw));

    auto file = bytes_of<FileRecord::kSize>("\0\0\0\0FOO.ZIP");
    EXPECT_FALSE(DirectoryRecord::starts_here(file));
    // The colon is the second byte, so a single byte cannot show a directory record.
    EXPECT_FALSE(DirectoryRecord::starts_here(std::span<const std::uint8_t>(raw).first(1)));

    EXPECT_TRUE(DirectoryRecord::fits("C:\\"));
    // 3 + 92 = 95 characters is the longest path accepted, and one more is refused. The last two
    // paths are short enough but lack a drive letter.
    EXPECT_TRUE(DirectoryRecord::fits("C:\\" + std::string(92, 'A')));
    EXPECT_FALSE(DirectoryRecord::fits("C:\\" + std::string(93, 'A')));
    EXPECT_FALSE(DirectoryRecord::fits("\\FILES\\"));
    EXPECT_FALSE(DirectoryRecord::fits("/srv/files/"));
}

TEST(UploadDescription, DecodesEveryFieldAtItsOffsetAndRoundTrips) {
    std::vector<std::uint8_t> raw(UploadDescription::kSize, 0);
    put(raw, 0, "GAME.ZIP");
    put(raw, 14, "JOHN SMITH");
    put(raw, 43, "Wed Dec 23 13:51:59 2026");
    raw[68] = 0x00; raw[69] = 0x10; raw[70] = 0x00; raw[71] = 0x00;   // 4096
    raw[72] = 3;
    raw[73] = 1; raw[74] = 0;
    put(raw, 75, "A fine game");
    put(raw, 75 + 56, "for two players");
    put(raw, 75 + 3 * 56, "after the empty line");
    // Twenty lines of 56 bytes start at 75, which puts this byte at 75 + 1064 + 55 = 1194, the
    // last of the 1195.
    raw[75 + 19 * 56 + 55] = 0x41;   // last byte, past the last terminator

    auto record = UploadDescription::decode(std::span<const std::uint8_t, UploadDescription::kSize>(raw.data(), raw.size()));
    EXPECT_EQ(record.name.text(), "GAME.ZIP");
    EXPECT_EQ(record.uploader.text(), "JOHN SMITH");
    EXPECT_EQ(record.date.text(), "Wed Dec 23 13:51:59 2026");
    EXPECT_EQ(record.checked_size(), 4096u);
    EXPECT_EQ(record.checked_conference(), 3);
    EXPECT_TRUE(record.is_private());
    EXPECT_EQ(record.description(), (std::vector<std::string_view>{"A fine game", "for two players"}));
    auto encoded = record.encode();
    EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.end()), raw);
}

TEST(UploadDescription, SizesFlagsAndConferencesAreChecked) {
    UploadDescription record;
    struct SizeCase {
        std::uint64_t length;
        std::int32_t stored;
    };
    // Lengths below 1024 are raised to it, and one that does not fit a signed 32-bit field is held
    // at the largest value instead of wrapping to 0.
    for (const SizeCase& c : {SizeCase{0, 1024}, SizeCase{1023, 1024}, SizeCase{5000, 5000},
                              SizeCase{0x1'0000'0000ull, 0x7FFFFFFF}}) {
        record.set_size(c.length);
        EXPECT_EQ(record.size, c.stored) << c.length;
    }
    for (std::int32_t bad : {0, -5}) {
        record.size = bad;
        EXPECT_FALSE(record.checked_size()) << bad;
    }
    record.private_flag = 0x0100;   // damaged: not 0, so kept from callers
    EXPECT_TRUE(record.is_private());
    // Clearing writes the whole word, so the damaged high byte goes as well.
    record.set_private(false);
    EXPECT_EQ(record.private_flag, 0);
    // 20 is the highest conference number accepted; 21 gives no value.
    record.conference = 20;
    EXPECT_EQ(record.checked_conference(), 20);
    record.conference = 21;
    EXPECT_FALSE(record.checked_conference());
}

TEST(HistoryRecord, ReadsTheFixedTextLayout) {
    // name field (12), two blanks, count field (6), CR LF
    auto text = [](std::string name, std::string count) { return name + "  " + count + "\r\n"; };
    struct Case {
        std::string text;
        bool end_mark;
        const char* name;
        std::int32_t count;
        bool readable;
    };
    // Each text is 12 + 2 + 6 + 2 = 22 bytes. A count with a stray letter, or a blank one, reads
    // as 0 with count_readable false, not as the digits before the letter. In the last case the
    // Ctrl-Z takes one byte, so the name has eleven letters, and decode returns no record.
    const Case cases[] = {
        {text("FOO.ZIP     ", "    17"), false, "FOO.ZIP", 17, true},
        {text("ABCDEFGH.ZIP", "999999"), false, "ABCDEFGH.ZIP", 999999, true},
        {text("BAD.ZIP     ", "  1x7 "), false, "BAD.ZIP", 0, false},
        {text("NONE.ZIP    ", "      "), false, "NONE.ZIP", 0, false},
        {"\x1a" + text("AAAAAAAAAAA", "     1"), true, "", 0, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.text.size(), HistoryRecord::kSize);
        auto raw = bytes_of<HistoryRecord::kSize>(c.text);
        auto record = HistoryRecord::decode(raw);
        ASSERT_EQ(!record.has_value(), c.end_mark) << c.text;
        if (!record) continue;
        EXPECT_EQ(record->name, c.name);
        EXPECT_EQ(record->count, c.count) << c.text;
        EXPECT_EQ(record->count_readable, c.readable) << c.text;
    }
}

TEST(HistoryRecord, WritesTwentyTwoBytesWhateverTheCount) {
    struct Case {
        const char* name;
        std::int32_t count;
        const char* text;
    };
    // A long name is cut to 12 characters, and the count is set to the right in six. Counts are
    // held between 0 and 999999, because a seventh digit or a sign would shift the record that
    // follows.
    const Case cases[] = {
        {"FOO.ZIP", 1, "FOO.ZIP            1\r\n"},
        {"LONGERNAME.TXT", 42, "LONGERNAME.T      42\r\n"},
        {"BIG.ZIP", 2'000'000, "BIG.ZIP       999999\r\n"},
        {"NEG.ZIP", -3, "NEG.ZIP            0\r\n"},
    };
    for (const Case& c : cases) {
        HistoryRecord record{c.name, c.count};
        auto encoded = record.encode();
        EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.text);
        // Decoding the clamped text and encoding it again changes nothing, so repeated rewriting
        // of a history does not alter its records.
        auto back = HistoryRecord::decode(encoded);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->encode(), encoded);
    }
}

// Letter case is ignored, but a name that is merely the beginning of the other, in either
// direction, is no match.
TEST(HistoryRecord, NamesCompareWhole) {
    HistoryRecord record{"A.ZIP", 1};
    EXPECT_TRUE(record.names("A.ZIP"));
    EXPECT_TRUE(record.names("a.zip"));
    EXPECT_FALSE(record.names("A.Z"));
    EXPECT_FALSE(record.names("A.ZIPX"));
    EXPECT_FALSE((HistoryRecord{"A.Z", 1}.names("A.ZIP")));
}

TEST(BatchList, NameAndLines) {
    EXPECT_EQ(batch_list_name('S', 3), "SBATCH03.LST");
    EXPECT_EQ(format_batch_line("D:\\FILES\\", "FOO.ZIP"), "D:\\FILES\\FOO.ZIP\r\n");

    // Covers an empty line, trailing blank and tab, a bare LF, a 200-character line, and a last
    // line without an ending. The empty and the overlong line give no entry, which leaves four.
    std::string text = "D:\\FILES\\FOO.ZIP\r\n"
                       "\r\n"
                       "C:\\A\\B\\BAR.TXT \t\r\n"
                       "NOPATH.ZIP\n" +
                       std::string(200, 'Q') + "\r\n"
                       "E:LAST.ARC";
    auto entries = parse_batch_list(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 10);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].directory, "D:\\FILES\\");
    EXPECT_EQ(entries[0].name, "FOO.ZIP");
    EXPECT_EQ(entries[1].directory, "C:\\A\\B\\");
    EXPECT_EQ(entries[1].name, "BAR.TXT");
    EXPECT_EQ(entries[2].directory, "");
    EXPECT_EQ(entries[2].name, "NOPATH.ZIP");
    // Without a backslash the directory ends at the colon, so a path relative to a drive keeps its
    // drive.
    EXPECT_EQ(entries[3].directory, "E:");
    EXPECT_EQ(entries[3].name, "LAST.ARC");

    // The second argument limits the number of entries: parsing stops at two although four are
    // present.
    EXPECT_EQ(parse_batch_list(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 2).size(), 2u);
}

}  // namespace
}  // namespace zq::formats
