/*
 * Checks how the file database is read, scanned and written. The append helpers lay out raw
 * 96-byte directory records and 32-byte file records by hand, so the reader and the encoder are
 * held to a byte layout that does not come from the encoder under test. A file record belongs to
 * the directory record before it, which is why the order of the append calls matters in each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "files/file_database.h"
#include "platform/dos_error.h"
#include "temp_folder.h"

namespace zq::files {
namespace {

// The zero fill pads the path to 96 bytes. The copy is unchecked, so a path must not be longer
// than the record.
void append_directory(std::vector<std::uint8_t>& out, std::string_view path) {
    std::array<std::uint8_t, 96> record{};
    std::memcpy(record.data(), path.data(), path.size());
    out.insert(out.end(), record.begin(), record.end());
}

// The name field takes bytes 4 to 16 and the extension starts at 17. The first four bytes stay
// zero, where a directory record has the start of its path. Time and date are stored low byte
// first: 0x00, 0x60 is 0x6000, or 12 << 11.
void append_file(std::vector<std::uint8_t>& out, std::string_view name, std::int32_t size,
                 std::string_view extension = "") {
    std::array<std::uint8_t, 32> record{};
    std::memcpy(record.data() + 4, name.data(), name.size());
    std::memcpy(record.data() + 17, extension.data(), extension.size());
    record[22] = 0x20;
    record[23] = 0x00; record[24] = 0x60;   // 12:00:00
    record[25] = 0x21; record[26] = 0x14;   // 1990-01-01
    std::memcpy(record.data() + 27, &size, 4);
    out.insert(out.end(), record.begin(), record.end());
}

// Takes the reader by reference so that the caller can still ask it for trailing_bytes() and
// error() once next() has run dry.
std::vector<DatabaseRecord> read_all(DatabaseReader& reader) {
    std::vector<DatabaseRecord> records;
    while (auto record = reader.next()) records.push_back(*record);
    return records;
}

TEST(DatabaseReader, TellsTheRecordKindsApartAndDropsAShortTail) {
    std::vector<std::uint8_t> raw;
    append_directory(raw, "C:\\FILES\\");
    append_file(raw, "FOO.ZIP", 100);
    append_file(raw, "BAR", 7, "TXT");
    append_directory(raw, "C:\\FILES\\GAMES\\");
    append_file(raw, "CHESS.ARC", 9000);
    raw.insert(raw.end(), {'C', ':', '\\', 'X'});   // the start of a directory record, cut off

    auto reader = DatabaseReader::over(raw);
    auto records = read_all(reader);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_TRUE(records[0].is_directory);
    EXPECT_EQ(records[0].directory.path.text(), "C:\\FILES\\");
    EXPECT_EQ(records[1].file.name.text(), "FOO.ZIP");
    // The extension field is joined to the name with a dot here, while FOO.ZIP above carries its
    // dot inside the name field.
    EXPECT_EQ(records[2].file.display_name(), "BAR.TXT");
    EXPECT_EQ(records[3].directory.path.text(), "C:\\FILES\\GAMES\\");
    EXPECT_EQ(records[4].file.size, 9000);
    EXPECT_EQ(reader.trailing_bytes(), 4u);
    EXPECT_EQ(reader.error(), 0);
}

TEST(DatabaseReader, RecordsNeverStraddleABlockRefill) {
    // Directory records at offsets that fall across the 8192-byte block edges.
    std::vector<std::uint8_t> raw;
    std::size_t expected_files = 0;
    // 40 directories and 155 files make 40 * 96 + 155 * 32 = 8800 bytes. The record of DIR37
    // starts at 8128, so 64 of its bytes lie before the 8192 edge and 32 after it.
    for (int d = 0; d < 40; ++d) {
        append_directory(raw, "D:\\DIR" + std::to_string(d) + "\\");
        // The size holds the directory's number, which lets the loop below rebuild the directory
        // name each file must follow.
        for (int f = 0; f < d % 7 + 1; ++f, ++expected_files) append_file(raw, "F" + std::to_string(f) + ".ZIP", d);
    }
    std::vector<std::uint8_t> file_bytes = raw;
    zq::testing::TempFolder tree;
    auto path = tree.write("FILES1.BBS", std::string(file_bytes.begin(), file_bytes.end()));

    for (bool from_file : {false, true}) {
        auto reader = from_file ? std::move(DatabaseReader::open(path).value()) : DatabaseReader::over(raw);
        std::size_t directories = 0, files = 0;
        std::string last;
        while (auto record = reader.next()) {
            if (record->is_directory) {
                ++directories;
                last = std::string(record->directory.path.text());
            } else {
                ++files;
                EXPECT_EQ("D:\\DIR" + std::to_string(record->file.size) + "\\", last);
            }
        }
        EXPECT_EQ(directories, 40u);
        EXPECT_EQ(files, expected_files);
        EXPECT_EQ(reader.trailing_bytes(), 0u);
    }
    EXPECT_EQ(DatabaseReader::open(tree.path() / "MISSING.BBS").error(), platform::kDosFileNotFound);
}

TEST(DatabaseScan, SkipsDamagedRecordsAndTheFilesOfADamagedDirectory) {
    std::vector<std::uint8_t> raw;
    append_file(raw, "ORPHAN.ZIP", 1);              // before any directory
    append_directory(raw, "C:\\FILES\\");
    append_file(raw, "GOOD.ZIP", 10);
    append_file(raw, "NEG.ZIP", -1);                // negative size
    append_file(raw, "..", 1);                      // not a file name
    append_file(raw, "A/B.ZIP", 1);
    append_file(raw, "LONGNAMEX.ZIP", 1);           // 13 characters, no terminator in the field
    // Dropping this directory must also drop PASSWD, or the file would be credited to C:\FILES\.
    append_directory(raw, "C:\\..\\ETC\\");
    append_file(raw, "PASSWD", 1);
    // Lower case and a missing final backslash are no damage: the scan returns C:\FILES\GAMES\.
    append_directory(raw, "c:\\files\\games");
    append_file(raw, "CHESS", 5, "ARC");

    DatabaseScan scan(DatabaseReader::over(raw));
    std::vector<std::string> seen;
    while (auto item = scan.next()) seen.push_back(item->is_directory ? "dir " + item->directory : item->directory + item->name);
    EXPECT_EQ(seen, (std::vector<std::string>{"dir C:\\FILES\\", "C:\\FILES\\GOOD.ZIP", "dir C:\\FILES\\GAMES\\",
                                              "C:\\FILES\\GAMES\\CHESS.ARC"}));
    // The orphan, the four bad file records, the bad directory and the file under it.
    EXPECT_EQ(scan.damaged(), 7u);
}

TEST(DatabaseWriter, EncodesDirectoriesWithFilesAndReadsBack) {
    formats::FileRecord foo;
    foo.name.set("FOO.ZIP");
    foo.attributes = 0x20;
    foo.date = 0x1421;
    foo.time = 0x6000;
    foo.size = 100;
    // A directory without files leaves no record, so the expected bytes hold nothing for EMPTY.
    std::vector<DatabaseDirectory> directories = {{"C:\\FILES\\", {foo}}, {"C:\\FILES\\EMPTY\\", {}}};
    auto bytes = encode_database(directories);
    std::vector<std::uint8_t> expected;
    append_directory(expected, "C:\\FILES\\");
    append_file(expected, "FOO.ZIP", 100);
    EXPECT_EQ(bytes, expected);
}

TEST(DatabaseWriter, AppendsOnlyToADatabaseThatExists) {
    zq::testing::TempFolder tree;
    auto path = tree.path() / "FILES1.BBS";
    formats::FileRecord upload;
    upload.name.set("NEW.ZIP");
    upload.size = 5;
    EXPECT_EQ(append_to_database(path, "D:\\FILES\\UPLOADS\\", upload), platform::kDosFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(path));

    std::vector<std::uint8_t> old;
    append_directory(old, "C:\\FILES\\");
    append_file(old, "FOO.ZIP", 100);
    tree.write("FILES1.BBS", std::string(old.begin(), old.end()));
    ASSERT_EQ(append_to_database(path, "D:\\FILES\\UPLOADS\\", upload), 0);

    auto bytes = zq::testing::read_bytes(path);
    // The old bytes stay and the upload adds a directory record of its own plus one file record.
    ASSERT_EQ(bytes.size(), old.size() + 96 + 32);
    DatabaseScan scan(DatabaseReader::over(bytes));
    std::vector<std::string> names;
    while (auto item = scan.next()) names.push_back(item->directory + item->name);
    EXPECT_EQ(names.back(), "D:\\FILES\\UPLOADS\\NEW.ZIP");
}

}  // namespace
}  // namespace zq::files
