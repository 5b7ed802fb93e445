#pragma once
// Main-menu ^: the members of an archive in the download areas (name, unpacked length, stored
// size, date), read from the entry headers only.
//
// Contract:
// - The file is found through the file search over all areas and opened read-only, deny-none,
//   so a read-only download or one another node is sending can be listed.
// - The name typed is used only when it is the name found: a wild card finds a file but is not
//   opened ("Cannot read File: ").
// - The listing stops when the caller stops it; a hostile archive ends it (archive_walk.h).
#include <string>

#include "files/archive_walk.h"
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::files {

void list_archive(Node& node, io::CallerDialogue& dialogue);

// The line of one member as the listing shows it: the part in listing colour 1, then colour 2.
struct ArchiveLine {
    std::string first;
    std::string second;
};
ArchiveLine archive_line(ArchiveType type, const ArchiveEvent& member);

}  // namespace zq::files
