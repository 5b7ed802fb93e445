/*
 * Keeps the hidden marks of a directory as a set of upper-case names loaded from its list file.
 * Lookups go through HiddenNames::read, which hands the file's text to parse_names; contains then
 * upper-cases its argument to match the set. set_hidden is the writer: it opens the list, checks
 * that the opened file is still the one at that path, edits the parsed set, and replaces or
 * deletes the file.
 */
#include "files/hidden_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "files/area_paths.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/share_file.h"
#include "platform/text.h"

namespace zq::files {
namespace {

// Trims each line before checking it, so "a.txt " with CR LF yields "A.TXT"; the last line needs
// no LF. Lines that fail the name check are dropped, and so leave the file at the next rewrite.
std::set<std::string> parse_names(std::string_view text) {
    std::set<std::string> names;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (platform::is_safe_name(line, platform::NameRule::Dos83)) names.insert(platform::upper_case(line));
    }
    return names;
}

// Compares device and inode. A failed stat, as when the path has been deleted since the open,
// counts as a different file and makes set_hidden open again.
bool same_file(int fd, const std::filesystem::path& path) {
    struct stat open_info {};
    struct stat path_info {};
    if (::fstat(fd, &open_info) != 0 || ::stat(path.c_str(), &path_info) != 0) return false;
    return open_info.st_dev == path_info.st_dev && open_info.st_ino == path_info.st_ino;
}

}  // namespace

HiddenNames HiddenNames::read(const std::filesystem::path& folder) {
    HiddenNames hidden;
    std::ifstream in(folder / std::string(kHiddenListName), std::ios::binary);
    if (!in) return hidden;
    std::string text(kMaxHiddenListBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to the bytes really read, so the zero fill never reaches the parser.
    text.resize(static_cast<std::size_t>(in.gcount()));
    hidden.names_ = parse_names(text);
    return hidden;
}

bool HiddenNames::contains(std::string_view name) const { return names_.count(platform::upper_case(name)) != 0; }

// Reads and parses the list on each call; to test many names, keep one HiddenNames.
bool is_hidden(const std::filesystem::path& folder, std::string_view name) {
    return HiddenNames::read(folder).contains(name);
}

int set_hidden(const std::filesystem::path& folder, std::string_view name, bool hidden) {
    if (!platform::is_safe_name(name, platform::NameRule::Dos83)) return platform::kDosFileNotFound;
    const std::filesystem::path list = folder / std::string(kHiddenListName);
    // The lock is taken on the list itself; when another node replaced the list between our open
    // and our lock, the lock sits on a file nobody reads any more, so open the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto opened = platform::share_open(
            list, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing}, 0660);
        if (!opened) return opened.error();
        if (!same_file(opened->fd(), list)) continue;

        std::vector<std::uint8_t> bytes(kMaxHiddenListBytes);
        auto got = opened->read(bytes);
        if (!got) return got.error();
        std::string text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*got));
        std::set<std::string> names = parse_names(text);
        std::string upper = platform::upper_case(name);
        bool changed = hidden ? names.insert(upper).second : names.erase(upper) != 0;
        // An empty set goes on even when unchanged: clearing a mark where no list existed has just
        // created an empty file, which is deleted below.
        if (!changed && !names.empty()) return 0;
        if (names.empty()) {
            std::error_code error;
            std::filesystem::remove(list, error);
            return error ? platform::dos_error_of(error.value()) : 0;
        }
        std::string out;
        for (const auto& each : names) {
            out += each;
            out += '\n';
        }
        // Checked before the replacement, so the old list survives when the new one would exceed
        // what read takes in.
        if (out.size() > kMaxHiddenListBytes) return platform::dos_error_of(ENOSPC);
        return platform::replace_file(list, std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), 0660);
    }
    return platform::kDosAccessDenied;
}

}  // namespace zq::files
