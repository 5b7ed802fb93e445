/*
 * Tests reading the directories of ZIP, ARC, LZH and ZOO archives on two levels. walk runs
 * walk_archive over bytes in memory and collects its events, which are compared with the listing
 * of a real tool or counted for damaged headers. The fixture instead puts an archive into a
 * download area, answers the name prompt and compares the text list_archive shows the caller. Most
 * archives are laid out by the byte writers; the ZIP listings use the installed zip program.
 */
#include "files/archive_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "archive_builder.h"
#include "file_section_fixture.h"
#include "temp_folder.h"
#include "text_matchers.h"

namespace zq::files {
namespace {

using testing::Bytes;
using testing::dos_date;

// The reader keeps a reference to bytes, so the vector must outlive it. A read at or past the end
// gives 0, and one that crosses the end gives just the bytes there are, as reading a file would.
ArchiveReader buffer_reader(const std::vector<std::uint8_t>& bytes) {
    return [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        std::size_t n = std::min<std::size_t>(out.size(), bytes.size() - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
        return n;
    };
}

// Every event of a walk over bytes, stopping after a generous bound so a looping walk fails the
// test instead of hanging it.
std::vector<ArchiveEvent> walk(ArchiveType type, const std::vector<std::uint8_t>& bytes) {
    std::vector<ArchiveEvent> events;
    walk_archive(type, bytes.size(), buffer_reader(bytes), [&](const ArchiveEvent& e) {
        events.push_back(e);
        // Returning false stops the walk once 10,000 events are collected.
        return events.size() < 10'000;
    });
    return events;
}

// Returns what the command prints, or an empty string if it cannot be started. The exit status is
// dropped, so a failing command shows up only through missing output.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}

// The ZIP walk against the archive tool's own listing of an archive the real zip made: every
// member's name, unpacked length, stored size and date.
TEST(ArchiveWalk, ZipMadeByZipMatchesItsOwnListing) {
    zq::testing::TempFolder tree;
    auto root = tree.path();
    std::filesystem::create_directories(root / "in/docs");
    // 5,004 bytes that pack well, so the stored size differs from the length and a mix-up of the
    // two would be noticed.
    std::ofstream(root / "in/readme.txt") << std::string(5000, 'a') << "end\n";
    std::ofstream(root / "in/docs/Manual.Doc") << "short";
    {
        std::ofstream random(root / "in/docs/noise.bin", std::ios::binary);
        for (int i = 0; i < 20000; ++i) random.put(static_cast<char>((i * 7919) ^ (i >> 3)));
    }
    // Three files get fixed dates; the docs folder keeps the time of the run, which does no harm
    // because both sides read it from the same archive. The assertion also stops the test where
    // zip cannot run.
    ASSERT_EQ(std::system(("cd '" + (root / "in").string() + "' && touch -t 202403151230 readme.txt docs/Manual.Doc && "
                           "touch -t 199912312359 docs/noise.bin && zip -q -r -X ../T.ZIP readme.txt docs")
                              .c_str()),
              0);
    std::ifstream in(root / "T.ZIP", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(archive_type(bytes, "T.ZIP"), ArchiveType::Zip);

    std::istringstream reference(run("unzip -Z -l -T '" + (root / "T.ZIP").string() + "'"));
    std::vector<ArchiveEvent> expected;
    std::string line;
    while (std::getline(reference, line)) {
        std::istringstream fields(line);
        std::string mode, version, os, flags, method, stamp, name;
        unsigned long length = 0, size = 0;
        // The summary lines above and below the members have words where numbers are expected, so
        // the extraction fails and they are skipped.
        if (!(fields >> mode >> version >> os >> length >> flags >> size >> method >> stamp >> name)) continue;
        // A member line begins with its ten permission characters, such as -rw-r--r--.
        if (mode.size() != 10) continue;
        ArchiveEvent e;
        e.name = name;
        e.length = static_cast<std::uint32_t>(length);
        e.size = static_cast<std::uint32_t>(size);
        // The stamp has the form yyyymmdd.hhmmss: 20240315.123000 gives 2024, 3 and 15, packed as
        // (44 << 9) | (3 << 5) | 15 = 22639.
        e.date = dos_date(std::stoi(stamp.substr(0, 4)), std::stoi(stamp.substr(4, 2)), std::stoi(stamp.substr(6, 2)));
        expected.push_back(e);
    }
    ASSERT_EQ(expected.size(), 4u);   // readme.txt, docs/, docs/Manual.Doc, docs/noise.bin

    std::vector<ArchiveEvent> events = walk(ArchiveType::Zip, bytes);
    // Members are compared by position, so both lists must have the same length before the loop
    // indexes them.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, ArchiveEvent::Member);
        EXPECT_EQ(events[i].name, expected[i].name);
        EXPECT_EQ(events[i].length, expected[i].length) << expected[i].name;
        EXPECT_EQ(events[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(events[i].date, expected[i].date) << expected[i].name;
    }
}

TEST(ArchiveWalk, TypeBySignatureThenName) {
    struct Case {
        std::string first;
        std::string name;
        ArchiveType type;
    };
    // Strings with an explicit length may hold a zero byte, as the LZH one does. What matches no
    // other type counts as Arc, even the PK 05 06 record under a .ZIP name and an empty file.
    const Case cases[] = {
        {"zOo 2.10", "X.ARC", ArchiveType::Zoo},
        {std::string("PK\x03\x04", 4), "FOO.LZH", ArchiveType::Zip},   // the signature wins over the name
        {std::string("PK\x01\x02", 4), "FOO.ZIP", ArchiveType::Zip},
        {std::string("PK\x05\x06", 4), "FOO.ZIP", ArchiveType::Arc},
        {std::string("\x21\x00-lh5-", 7), "FOO.LZH", ArchiveType::Lzh},
        {std::string("\x1A\x08", 2), "FOO.PAK", ArchiveType::Arc},
        {"", "EMPTY", ArchiveType::Arc},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> first(c.first.begin(), c.first.end());
        EXPECT_EQ(archive_type(first, c.name), c.type) << c.name;
    }
}

// Lines, notes and messages of the listing, on small archives of each kind in a download area.
class ArchiveListingTest : public testing::FileSectionTest {
protected:
    // Writes the archive, types the name and returns the whole transcript. The transcript grows
    // from call to call, so a test that lists more than once has to clear it in between.
    std::string listing(const std::string& relative, const Bytes& archive, const std::string& typed) {
        file(relative, archive.str());
        caller.answer(typed);
        list_archive(*node, caller);
        return caller.transcript();
    }
};

constexpr const char* kPrompt = "Enter the Name of the Compressed File to List: ";

TEST_F(ArchiveListingTest, ArcWithABadStartNewerMethodAndOldHeader) {
    Bytes b;
    // These four bytes are no entry header. The walk reports them once, then finds the first real
    // marker behind them.
    b.text("junk");
    arc_entry(b, 8, "READ.ME", 1200, dos_date(1991, 3, 7), "packed");
    // Method 1 has no length field and arc_entry leaves the 0 out, so the listing shows the stored
    // size 3 as the length too.
    arc_entry(b, 1, "OLD.TXT", 0, dos_date(1986, 12, 31), "abc");
    // Method 9 brings the line about a newer program, which appears after the members. The year is
    // shown as years since 1900, so 2026 becomes 126.
    arc_entry(b, 9, "NEW.EXE", 70000, dos_date(2026, 1, 2), std::string(10, 'x'));
    b.u8(0x1A).u8(0);
    std::string out = listing("drive_c/FILES/TOOLS.ARC", b, "tools.arc");
    EXPECT_EQ(out, std::string(kPrompt) + "tools.arc\r\nSearching Drive 1.\r\n\r\n"
                  "Name:         Length:   Size:     Date:\r\n"
                  "An Entry in the Archive File has a Bad Header\r\n"
                  "read.me       1200      6         07 Mar 91\r\n"
                  "old.txt       3         3         31 Dec 86\r\n"
                  "new.exe       70000     10        02 Jan 126\r\n"
                  "This File will Require an Arc Program Newer than ARC520 to Decompress\r\n"
                  "Depress [Enter]\r\n");
}

TEST_F(ArchiveListingTest, ArcMessages) {
    struct Case {
        Bytes bytes;
        const char* expected_end;
    };
    Bytes text;
    text.text("just some text, no archive");
    Bytes unknown;
    arc_entry(unknown, 2, "A.TXT", 5, dos_date(1990, 1, 1), "a");
    // The name fills all 13 bytes of its field. Its ESC would start a clear-screen sequence on the
    // caller's terminal, so it has to come out as a question mark.
    unknown.u8(0x1A).u8(20).text("WEIRD\x1B[2J.DAT").u8(0).text("more");
    Bytes dangling;
    arc_entry(dangling, 2, "A.TXT", 5, dos_date(1990, 1, 1), "a");
    // A marker at the very end, with no method byte after it.
    dangling.u8(0x1A);
    const Case cases[] = {
        {text, "Name:         Length:   Size:     Date:\r\nAn Entry in the Archive File has a Bad Header\r\n"
               "NOTE.ARC is not an archive\r\nDepress [Enter]\r\n"},
        {unknown, "a.txt         5         1         01 Jan 90\r\n"
                  "Don't know how to handle file WEIRD?[2J.DAT\r\nDepress [Enter]\r\n"},
        {dangling, "a.txt         5         1         01 Jan 90\r\nInvalid header in archive NOTE.ARC\r\n"
                   "Depress [Enter]\r\n"},
    };
    for (const Case& c : cases) {
        caller.clear_transcript();
        std::string out = listing("drive_c/FILES/NOTE.ARC", c.bytes, "NOTE.ARC");
        std::string end = c.expected_end;
        // Without this check a shorter output would make the subtraction wrap and substr throw.
        ASSERT_GE(out.size(), end.size());
        EXPECT_EQ(out.substr(out.size() - end.size()), end);
    }
}

TEST_F(ArchiveListingTest, ZipLzhAndZooLines) {
    // The ZIP lines come from an archive zip made; the others from the writers above.
    auto in = path("src");
    std::filesystem::create_directories(in / "Dir");
    std::ofstream(in / "Dir/Hello.TXT") << "hello, world\n";
    // -0 stores without packing, so length and size are both the 13 bytes of the text. The fixed
    // date gives the year 120.
    ASSERT_EQ(std::system(("cd '" + in.string() + "' && touch -t 202012250800 Dir/Hello.TXT && zip -q -0 -X '" +
                           path("drive_c/FILES/HELLO.ZIP").string() + "' Dir/Hello.TXT")
                              .c_str()),
              0);
    caller.answer("hello.zip");
    list_archive(*node, caller);
    std::string zip = caller.transcript();
    EXPECT_THAT(zip,
                ::testing::HasSubstr("\r\nDate:      Length:   Size:    (Directory/)Name:\r\n"
                                     "25 Dec 120  13        13      " " dir/hello.txt                             \r\n"
                                     "This File will Require the PKZip Program to Decompress\r\nDepress [Enter]\r\n"));

    Bytes lzh;
    lzh_entry(lzh, "PROG.COM", 4321, dos_date(1989, 6, 30), "12345");
    lzh_entry(lzh, "A-VERY-LONG-NAME.TXT", 7, dos_date(1990, 13, 1), "x");
    lzh.u8(0);
    Bytes zoo = testing::zoo_archive({{"GAME.EXE", 50000, 30000, dos_date(1992, 2, 29)},
                                      {"Bad\x1b" "Name", 1, 2, dos_date(1993, 0, 9)}});
    struct Case {
        const char* file;
        const Bytes& bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"PROG.LZH", lzh,
         "\r\nDate:      Length:   Size:    (Directory/)Name:\r\n"
         "30 Jun 89  4321      5        prog.com      \r\n"
         "01 ??? 90  7         1        a-very-long-  \r\n"
         "This File will Require the LHArc Program to Decompress\r\n"},
        {"GAME.ZOO", zoo,
         "\r\nName:         Length:   Size:     Date:\r\n"
         "game.exe      50000     30000     29 Feb 92\r\n"
         "bad?name      1         2         09 ??? 93\r\n"
         "This File will Require the Zoo Program to Decompress\r\n"},
    };
    for (const Case& c : cases) {
        caller.clear_transcript();
        std::string out = listing(std::string("drive_c/FILES/") + c.file, c.bytes, c.file);
        EXPECT_THAT(out, ::testing::HasSubstr(c.expected)) << out;
    }
}

// Only the name typed is opened, read-only and without denying others: a wild card that finds the
// file cannot be read, a file nobody may write is listed.
TEST_F(ArchiveListingTest, FindingAndOpening) {
    Bytes zoo = testing::zoo_archive({{"ONE.TXT", 1, 1, dos_date(2000, 1, 1)}});
    auto archive = file("drive_c/FILES/ONE.ZOO", zoo.str());
    ::chmod(archive.c_str(), 0444);
    caller.answer("one.zoo");
    list_archive(*node, caller);
    EXPECT_THAT(caller.transcript(), ::testing::HasSubstr("one.txt       1         1         01 Jan 100\r\n"))
        << caller.transcript();

    caller.clear_transcript();
    // The pattern would match ONE.ZOO, yet it is taken as a literal name when the file is opened,
    // so the answer is that it cannot be read.
    caller.answer("ONE.Z*");
    list_archive(*node, caller);
    EXPECT_THAT(caller.transcript(), ::testing::HasSubstr("Cannot read File: ONE.Z*\r\nDepress [Enter]\r\n"));

    caller.clear_transcript();
    caller.answer("NONE.ZIP");
    list_archive(*node, caller);
    EXPECT_THAT(caller.transcript(), ::testing::HasSubstr("File Not Found-Abort\r\n"));
    // A missing file ends without the pause that follows the other messages. The check relies on
    // the transcript having been cleared above.
    EXPECT_THAT(caller.transcript(), ::testing::Not(::testing::HasSubstr("Depress")));
}

// Crafted headers end the walk after the members they really hold, never looping or reading
// outside the file.
TEST(ArchiveWalk, HostileHeadersEndTheWalk) {
    struct Case {
        const char* what;
        ArchiveType type;
        Bytes bytes;
        std::size_t members;
    };
    std::vector<Case> cases;
    {
        Bytes b;   // a ZIP whose sizes wrap the next offset back onto itself
        b.text("PK\x03\x04").fill(8).u16(0).u32(0).u32(0xFFFFFFE2).u32(1).u16(1).u16(0).text("A");
        // Offset 18 holds the stored size. The next header would be at 30 + 1 + 0xFFFFFFE1, which
        // is 0 in 32 bits, so a wrapping sum would read the same member for ever.
        b.put32(18, 0xFFFFFFFF - 30);
        cases.push_back({"zip offset wraps", ArchiveType::Zip, b, 1});
    }
    {
        Bytes b;   // a ZIP member claiming more stored bytes than the file has
        b.text("PK\x03\x04").fill(8).u16(0).u32(0).u32(0x7FFFFFFF).u32(1).u16(1).u16(0).text("A");
        // A second signature follows directly, but the claimed size leads far past it, so it must
        // not count as a member.
        b.text("PK\x03\x04");
        cases.push_back({"zip size beyond the file", ArchiveType::Zip, b, 1});
    }
    {
        Bytes b;   // a ZIP header cut short, then a name longer than the file
        // 14 bytes, less than half of the 30 that a local header takes.
        b.text("PK\x03\x04").fill(10);
        cases.push_back({"zip truncated header", ArchiveType::Zip, b, 0});
        Bytes n;
        // The name length says 65,535 while two bytes are left, so the member is not reported at
        // all.
        n.text("PK\x03\x04").fill(8).u16(0).u32(0).u32(0).u32(0).u16(0xFFFF).u16(0).text("AB");
        cases.push_back({"zip name beyond the file", ArchiveType::Zip, n, 0});
    }
    {
        Bytes b;   // ZOO entries pointing back at the first one, at themselves, and at offset 0
        b = testing::zoo_archive({{"A", 1, 1, 0}, {"B", 1, 1, 0}});
        // Entries start at 34 and 90, with the next offset 6 bytes into each. The second one now
        // leads back to the first, and both may be reported only once.
        b.put32(34 + 56 + 6, 34);
        cases.push_back({"zoo loop back", ArchiveType::Zoo, b, 2});
        Bytes self = testing::zoo_archive({{"A", 1, 1, 0}});
        self.put32(34 + 6, 34);
        cases.push_back({"zoo loop on itself", ArchiveType::Zoo, self, 1});
        Bytes first = testing::zoo_archive({{"A", 1, 1, 0}});
        // Offset 24 of the archive header holds the position of the first entry.
        first.put32(24, 0);
        cases.push_back({"zoo first entry at 0", ArchiveType::Zoo, first, 0});
        Bytes beyond = testing::zoo_archive({{"A", 1, 1, 0}});
        beyond.put32(34 + 6, 0xFFFFFFF0);
        cases.push_back({"zoo next beyond the file", ArchiveType::Zoo, beyond, 1});
        Bytes header;
        header.text("ZOO 2.10").fill(10);
        cases.push_back({"zoo short archive header", ArchiveType::Zoo, header, 0});
    }
    {
        Bytes b;   // LZH: a header too short for its fields, a name running past the header
        // The size byte says 10, but the fixed fields alone need 22.
        b.u8(10).u8(0).text("-lh0-").fill(20);
        cases.push_back({"lzh short header", ArchiveType::Lzh, b, 0});
        Bytes n;
        testing::lzh_entry(n, "OK.TXT", 1, 0, "");
        // The name claims 200 bytes in a header of 22. The good entry before it must still be
        // reported.
        n.u8(22).u8(0).text("-lh0-").u32(0).u32(0).u16(0).u16(0).u8(0).u8(0).u8(200).fill(10);
        cases.push_back({"lzh name beyond the header", ArchiveType::Lzh, n, 1});
        Bytes huge;
        testing::lzh_entry(huge, "BIG.TXT", 1, 0, "");
        // Offset 7 is the stored size, behind the size byte, the checksum byte and the
        // five-character method. The entry itself counts, but NEXT.TXT can no longer be reached.
        huge.put32(7, 0xFFFFFFFF);
        testing::lzh_entry(huge, "NEXT.TXT", 1, 0, "");
        cases.push_back({"lzh huge stored size", ArchiveType::Lzh, huge, 1});
        Bytes cut;
        testing::lzh_entry(cut, "CUT.TXT", 1, 0, "");
        // Takes away the two CRC bytes and the last letter of the name, so the header is
        // incomplete.
        cut.data.resize(cut.data.size() - 3);
        cases.push_back({"lzh truncated header", ArchiveType::Lzh, cut, 0});
    }
    {
        Bytes b;   // ARC: a stored size past the end, and a header cut short
        testing::arc_entry(b, 2, "A", 1, 0, "");
        // Offset 15 is the stored size, after the marker, the method and the 13-byte name. A is
        // reported and B is never reached.
        b.put32(15, 0xFFFFFFFF);
        testing::arc_entry(b, 2, "B", 1, 0, "");
        cases.push_back({"arc huge stored size", ArchiveType::Arc, b, 1});
        Bytes cut;
        cut.u8(0x1A).u8(2).text("SHORT");
        cases.push_back({"arc truncated header", ArchiveType::Arc, cut, 0});
        Bytes markers;   // markers with no valid method anywhere: skipped through once
        // 100,000 bytes of markers. They must not yield one event each, as the limit of ten below
        // would catch.
        for (int i = 0; i < 50000; ++i) markers.u8(0x1A).u8(0x55);
        cases.push_back({"arc endless bad markers", ArchiveType::Arc, markers, 0});
    }
    for (const Case& c : cases) {
        std::vector<ArchiveEvent> events = walk(c.type, c.bytes.data);
        std::size_t members = 0;
        // Walks may also report things other than members, so only members are compared with the
        // expected number.
        for (const ArchiveEvent& e : events) members += e.kind == ArchiveEvent::Member ? 1 : 0;
        EXPECT_EQ(members, c.members) << c.what;
        // A walk that looped until the cut-off in walk would bring 10,000 events and fail here.
        EXPECT_LT(events.size(), 10u) << c.what;
    }
}

TEST(ArchiveWalk, NamesAreCutAtNulAndControlsShown) {
    // The length 11 takes in the zero byte and "tai", which must not appear in the name.
    const std::string field("ab\x01\x1b\x7f\x80z\0tail", 11);
    std::vector<std::uint8_t> bytes(field.begin(), field.end());
    // The width 13 is more than the 11 bytes given, so the zero ends the name. 0x01, 0x1B and 0x7F
    // turn into question marks, while 0x80 stays as it is.
    EXPECT_EQ(member_name(bytes, 13), "ab???\x80z");
    EXPECT_EQ(member_name(bytes, 2), "ab");
}

}  // namespace
}  // namespace zq::files
