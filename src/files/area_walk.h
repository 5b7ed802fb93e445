#pragma once
// Walking a download area on the host: what a DOS directory search of the area would show.
//
// Entries are taken as DOS would see them: names are 8.3 names, compared and sorted ignoring case
// and reported in upper case; a name that is no safe 8.3 name is skipped (and reported), as are
// two names that differ only in case (the one a case-insensitive lookup finds is kept: the name in
// upper case when it exists, else the first in byte order). Names beginning with "." are not
// entries at all. Directories reached through a symbolic link are not followed, so a walk cannot
// loop or leave the area.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/file_record.h"
#include "platform/result.h"

namespace zq::files {

struct WalkedFile {
    std::string name;                  // upper case "NAME.EXT"
    std::filesystem::path host_path;
    // The facts of a directory search: the whole name in the name field, attributes (archive,
    // read-only when the owner may not write, hidden when marked private), time, date, size.
    formats::FileRecord record;
};

struct WalkedSubdirectory {
    std::string name;  // upper case
    std::filesystem::path host_path;
};

enum class SkipReason {
    NotDos83Name,        // the name is no safe 8.3 name
    CaseDuplicate,       // another entry has the same name in other case
    TooLarge,            // larger than a signed 32-bit size holds
    SymbolicLink,        // a directory reached through a symbolic link
    Unreadable,          // its status could not be read
    PathTooLong,         // its DOS path would not fit a DirectoryRecord (set by the indexer)
};

const char* describe(SkipReason reason);

struct SkippedEntry {
    std::filesystem::path host_path;
    SkipReason reason;
};

struct WalkedDirectory {
    std::vector<WalkedFile> files;                    // sorted by name
    std::vector<WalkedSubdirectory> subdirectories;   // sorted by name
    std::vector<SkippedEntry> skipped;
};

// Lists one directory; the DOS error when it cannot be read. Entries that are neither regular
// files nor directories (devices, sockets, pipes) are left out without a report.
Result<WalkedDirectory, int> walk_directory(const std::filesystem::path& folder);

}  // namespace zq::files
