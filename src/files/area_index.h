#pragma once
// Building the file database of one area: the whole directory tree under the area's root, depth
// first, every level sorted by name; a DirectoryRecord for each directory that has files, followed
// by the FileRecords of its files.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "files/area_walk.h"
#include "files/file_database.h"
#include "platform/result.h"

namespace zq::files {

struct AreaIndex {
    std::vector<DatabaseDirectory> directories;  // only directories with files
    std::size_t directories_walked = 0;
    std::size_t file_count = 0;
    std::vector<SkippedEntry> skipped;
};

enum class IndexProblem {
    // The area's DOS path has no drive letter or a component that is no 8.3 name, so no
    // DirectoryRecord can name it (the area is then searched by walking it).
    UnusableDosPath,
    RootMissing,     // the area's root folder cannot be read
};

struct IndexError {
    IndexProblem problem;
    int dos_error = 0;  // for RootMissing
};

// Indexes the tree at host_root, whose DOS name is dos_root (for example "C:\FILES\"). A symbolic
// link to a file is listed when it leads into host_root or one of drive_folders (the board's).
Result<AreaIndex, IndexError> index_area(const std::filesystem::path& host_root, std::string_view dos_root,
                                         const std::vector<std::filesystem::path>& drive_folders);

}  // namespace zq::files
