#pragma once
// Walking a download area on the host: what a DOS directory search of the area would show.
//
// Entries are taken as DOS would see them: names are 8.3 names, compared and sorted ignoring case
// and reported in upper case; a name that is no safe 8.3 name is skipped (and reported), as are
// two names that differ only in case (the one a case-insensitive lookup finds is kept: the name in
// upper case when it exists, else the first in byte order). Names beginning with "." are not
// entries at all. Directories reached through a symbolic link are not followed, so a walk cannot
// loop or leave the area. A symbolic link to a file is listed only when the file it resolves to
// lies in one of the folders the walk is given (the board's drive folders and the area itself), so
// a link such as PASSWD -> /etc/passwd never becomes a download. Dangling links, pipes, sockets
// and devices are skipped as well; every skip is reported.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/file_record.h"
#include "platform/host_settings.h"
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
    LinkOutside,         // a symbolic link to a file outside the folders the walk may list
    DanglingLink,        // a symbolic link to nothing
    NotAFile,            // a pipe, socket or device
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

// The folders a symbolic link may lead into, each in its canonical form (no links, no ".."); a
// folder that does not exist is left out.
std::vector<std::filesystem::path> link_roots(const std::vector<std::filesystem::path>& folders);
// The roots of a board: the host folders of its 26 drives.
std::vector<std::filesystem::path> drive_link_roots(const platform::HostSettings& host);

// Lists one directory; the DOS error when it cannot be read. roots as link_roots made them.
Result<WalkedDirectory, int> walk_directory(const std::filesystem::path& folder,
                                            const std::vector<std::filesystem::path>& roots);

}  // namespace zq::files
