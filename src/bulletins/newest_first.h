#pragma once
// The sysop's text files that keep the newest entry first: the comments (COMMENTS.BBS) and the
// answers to each questionnaire (ANSWERS<x>.BBS). A new entry is written to the file's temporary
// (COMMENTS.TMP, ANSWERS<x>.TMP), the old file is copied behind it, and the temporary is renamed
// over the old file, which replaces it in one step.
//
// The lock that keeps two nodes from losing each other's entries is the temporary's own deny-all
// open: the writer holds it from before the entry is written until after the rename. A second
// node that opens the temporary's name meanwhile meets that lock (and waits or gives up), or,
// once the rename is done, finds the name free and starts a new temporary; it never gets the
// file that has just become the old one. The old file is held deny-all while it is copied and
// renamed over, so the sysop's reader never sees it half replaced.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/share_file.h"

namespace zq {
struct Node;
}

namespace zq::bulletins {

inline constexpr std::string_view kTruncatedText = "\r\nFILE TRUNCATED HERE\r\n";

struct NewestFirst {
    platform::ShareFile& temporary;   // open deny-all, the new entry written, positioned at its end
    platform::ShareFile& old;         // open deny-all from its start
    std::filesystem::path temporary_path;
    std::filesystem::path old_path;
    std::size_t block_size;           // the copy goes in blocks of this many bytes
    std::size_t cap = 0;              // 0: all of it; else whole blocks until this many bytes are copied
};

// Copies the old file behind the new entry, up to the cap (with kTruncatedText in place of what
// was left), syncs the temporary and renames it over the old file. 0, or the DOS error that
// stopped it: the temporary then holds the new entry alone, and the old file is unchanged.
int replace_newest_first(Node& node, const NewestFirst& files);

}  // namespace zq::bulletins
