#pragma once
// Private files: the hidden mark of the file areas.
//
// A DOS board marked a file for the sysop only by setting its hidden attribute. Linux has nothing
// a non-root owner can set on every filesystem: a leading "." is no 8.3 name, and extended
// attributes are missing on FAT, many SMB mounts and older NFS servers, which are exactly where
// nodes of several machines share their file areas. So each directory keeps the names of its
// hidden files in a small text file of its own, ".zq-hidden": one 8.3 name per line, upper case,
// lines ending with LF (CR LF is read too). The file is not an 8.3 name, so no walk of the area
// and no caller ever sees it; the sysop may edit it by hand. A name in it that no file has is
// harmless; deleting a file should clear its mark (set_hidden false) so that a later file of the
// same name starts public. Changes are made under a deny-all lock on the list and written by
// replacing the list as a whole, so readers, which take no lock, always see one whole version.
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace zq::files {

constexpr std::string_view kHiddenListName = ".zq-hidden";
constexpr std::size_t kMaxHiddenListBytes = 64 * 1024;

// The hidden names of one directory, upper case; empty when it has no list.
class HiddenNames {
public:
    static HiddenNames read(const std::filesystem::path& folder);
    bool contains(std::string_view name) const;
    const std::set<std::string>& names() const { return names_; }

private:
    std::set<std::string> names_;
};

bool is_hidden(const std::filesystem::path& folder, std::string_view name);

// Sets or clears the mark of name (an 8.3 name) in folder. 0 when done; kDosAccessDenied while
// another node changes the list (the caller decides whether to try again); another DOS error
// when the list cannot be read or written or the name is not a safe 8.3 name.
int set_hidden(const std::filesystem::path& folder, std::string_view name, bool hidden);

}  // namespace zq::files
