#pragma once
// Reading and writing the file databases "FILES<label>.BBS": a plain sequence of DirectoryRecords
// (96 bytes, second byte ":") and FileRecords (32 bytes), no header and no count. Every file
// record belongs to the nearest directory record before it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/directory_record.h"
#include "formats/file_record.h"
#include "platform/result.h"
#include "platform/share_file.h"

namespace zq::files {

// One record as it stands in the file.
struct DatabaseRecord {
    bool is_directory = false;
    formats::DirectoryRecord directory;  // when is_directory
    formats::FileRecord file;            // otherwise
};

// Reads records in 8192-byte blocks. When fewer than 96 unread bytes are left in the block they
// move to its start and the rest is refilled, so no record straddles a refill; only bytes that
// were read are taken as records, and a short tail is left over (trailing_bytes).
class DatabaseReader {
public:
    static constexpr std::size_t kBlockSize = 8192;

    // Reads from bytes in memory (which must outlive the reader).
    static DatabaseReader over(std::span<const std::uint8_t> bytes);
    // Opens a database read-only, deny none; the DOS error when it cannot be opened.
    static Result<DatabaseReader, int> open(const std::filesystem::path& path);

    // The next record; nullopt at the end of the data or after a read error.
    std::optional<DatabaseRecord> next();
    int error() const { return error_; }
    std::size_t trailing_bytes() const { return trailing_; }

private:
    DatabaseReader() = default;
    bool fill();

    platform::ShareFile file_;
    std::span<const std::uint8_t> memory_;
    bool from_file_ = false;
    bool at_end_ = false;
    std::vector<std::uint8_t> block_;
    std::size_t start_ = 0;   // first unread byte of block_
    std::size_t length_ = 0;  // bytes of block_ that hold data
    int error_ = 0;
    std::size_t trailing_ = 0;
};

// A file of a database with its directory, after the checks that stand between a record and its
// use: the directory has a drive letter and 8.3 components, the name is a safe 8.3 name, the size
// is not negative. A record that fails them, and the file records under a directory record that
// fails them, are counted as damaged and skipped. An impossible date is not a reason to skip: the
// record's modified() tells it.
struct DatabaseItem {
    bool is_directory = false;  // a directory record (name and file are then unset)
    std::string directory;      // checked, upper case, ending with "\"
    std::string name;           // display name of the file
    formats::FileRecord file;
};

class DatabaseScan {
public:
    explicit DatabaseScan(DatabaseReader reader) : reader_(std::move(reader)) {}
    std::optional<DatabaseItem> next();
    std::size_t damaged() const { return damaged_; }
    const DatabaseReader& reader() const { return reader_; }

private:
    DatabaseReader reader_;
    std::optional<std::string> directory_;
    bool have_directory_ = false;
    std::size_t damaged_ = 0;
};

// A directory and its files, as a database holds them.
struct DatabaseDirectory {
    std::string path;  // DOS directory ending with "\"
    std::vector<formats::FileRecord> files;
};

// The bytes of a database: a DirectoryRecord for every directory that has files, each followed by
// its FileRecords.
std::vector<std::uint8_t> encode_database(const std::vector<DatabaseDirectory>& directories);

// Appends a DirectoryRecord for directory and the FileRecord of one new file to an existing
// database (read/write, compatibility sharing). A missing database is left missing: the result is
// then kDosFileNotFound and nothing is written. 0 when appended, else the DOS error.
int append_to_database(const std::filesystem::path& database, std::string_view directory,
                       const formats::FileRecord& file);

}  // namespace zq::files
