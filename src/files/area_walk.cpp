/*
 * Lists one host folder as a DOS directory search would see it and reports why entries were left
 * out. walk_directory first collects the paths, then filters each by name, status and link target,
 * lets one host name win each upper-case name, and last turns the winners into file records or
 * subdirectories. It does not descend; the caller does that with the subdirectories returned. Its
 * roots must come from link_roots, because lies_in compares canonical paths.
 */
#include "files/area_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "files/area_paths.h"
#include "files/hidden_files.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/text.h"

namespace zq::files {
namespace {

// info comes from stat and so describes the target of a link; is_link comes from lstat and tells
// how the entry was reached.
struct Candidate {
    std::string host_name;
    struct stat info {};
    bool is_link = false;
};

// Of the host names that fold to one DOS name, the one a case-insensitive lookup resolves to.
bool preferred(const std::string& a, const std::string& b, const std::string& upper) {
    // The exact upper-case name wins; otherwise byte order decides, so "Readme.txt" beats
    // "readme.txt" whatever order the folder is read in.
    if ((a == upper) != (b == upper)) return a == upper;
    return a < b;
}

std::uint8_t attributes_of(const struct stat& info, bool hidden) {
    std::uint8_t attributes = formats::kAttributeArchive;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= formats::kAttributeReadOnly;
    if (hidden) attributes |= formats::kAttributeHidden;
    return attributes;
}

// True when path, canonical, lies in root (or is it).
bool lies_in(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto p = path.begin();
    // Whole components are compared, so "/bbs/files2" does not lie in "/bbs/files" although the
    // text begins the same.
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;   // the empty last component of a root ending in "/"
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

bool resolves_inside(const std::filesystem::path& link, const std::vector<std::filesystem::path>& roots) {
    std::error_code error;
    // canonical follows the whole chain of links, so the final file counts; a target that cannot
    // be resolved is taken as outside.
    const std::filesystem::path target = std::filesystem::canonical(link, error);
    if (error) return false;
    return std::any_of(roots.begin(), roots.end(), [&](const auto& root) { return lies_in(target, root); });
}

}  // namespace

std::vector<std::filesystem::path> link_roots(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> roots;
    for (const auto& folder : folders) {
        std::error_code error;
        auto root = std::filesystem::canonical(folder, error);
        if (!error && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    return roots;
}

// Letters whose folder cannot be resolved drop out in link_roots, and letters sharing a folder
// give one root.
std::vector<std::filesystem::path> drive_link_roots(const platform::HostSettings& host) {
    std::vector<std::filesystem::path> folders;
    for (char letter = 'A'; letter <= 'Z'; ++letter) folders.emplace_back(host.drive_folder(letter));
    return link_roots(folders);
}

// There is no default case, so a compiler can warn when a new reason has no text. The TooLarge
// text repeats the limit tested in walk_directory.
const char* describe(SkipReason reason) {
    switch (reason) {
        case SkipReason::NotDos83Name: return "not an 8.3 name";
        case SkipReason::CaseDuplicate: return "another name differs only in case";
        case SkipReason::TooLarge: return "larger than 2147483647 bytes";
        case SkipReason::SymbolicLink: return "directory behind a symbolic link";
        case SkipReason::Unreadable: return "status cannot be read";
        case SkipReason::LinkOutside: return "symbolic link to a file outside the drive folders";
        case SkipReason::DanglingLink: return "symbolic link to nothing";
        case SkipReason::NotAFile: return "not a regular file or directory (a pipe, socket or device)";
        case SkipReason::PathTooLong: return "DOS path longer than a directory record holds";
    }
    return "skipped";
}

Result<WalkedDirectory, int> walk_directory(const std::filesystem::path& folder,
                                            const std::vector<std::filesystem::path>& roots) {
    std::error_code error;
    std::vector<std::filesystem::path> listed;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        listed.push_back(it->path());
    }
    // An error part way through the listing also ends here: a partial listing is not returned.
    if (error) return fail(platform::dos_error_of(error.value()));

    WalkedDirectory walked;
    std::map<std::string, Candidate> chosen;  // by upper-case name, so iteration is sorted
    for (const auto& path : listed) {
        std::string host_name = path.filename().string();
        if (host_name.empty() || host_name.front() == '.') continue;
        if (!platform::is_safe_name(host_name, platform::NameRule::Dos83)) {
            walked.skipped.push_back({path, SkipReason::NotDos83Name});
            continue;
        }
        Candidate candidate;
        candidate.host_name = host_name;
        struct stat link_info {};
        if (::lstat(path.c_str(), &link_info) != 0) {
            walked.skipped.push_back({path, SkipReason::Unreadable});
            continue;
        }
        candidate.is_link = S_ISLNK(link_info.st_mode);
        if (::stat(path.c_str(), &candidate.info) != 0) {
            walked.skipped.push_back({path, candidate.is_link ? SkipReason::DanglingLink : SkipReason::Unreadable});
            continue;
        }
        if (!S_ISREG(candidate.info.st_mode) && !S_ISDIR(candidate.info.st_mode)) {
            walked.skipped.push_back({path, SkipReason::NotAFile});
            continue;
        }
        // Only links to regular files are tested here; links to directories pass on and are
        // refused below, wherever they lead.
        if (candidate.is_link && S_ISREG(candidate.info.st_mode) && !resolves_inside(path, roots)) {
            walked.skipped.push_back({path, SkipReason::LinkOutside});
            continue;
        }

        std::string upper = platform::upper_case(host_name);
        // try_emplace copies candidate and leaves it whole when the name is taken, so it can still
        // be swapped: after the swap candidate is the loser, and that one is reported.
        auto [slot, inserted] = chosen.try_emplace(upper, candidate);
        if (!inserted) {
            Candidate& kept = slot->second;
            if (preferred(candidate.host_name, kept.host_name, upper)) std::swap(kept, candidate);
            walked.skipped.push_back({folder / candidate.host_name, SkipReason::CaseDuplicate});
        }
    }

    HiddenNames hidden = HiddenNames::read(folder);
    for (const auto& [upper, candidate] : chosen) {
        std::filesystem::path host_path = folder / candidate.host_name;
        if (S_ISDIR(candidate.info.st_mode)) {
            if (candidate.is_link) {
                walked.skipped.push_back({host_path, SkipReason::SymbolicLink});
                continue;
            }
            walked.subdirectories.push_back({upper, host_path});
            continue;
        }
        // The record's size is a signed 32-bit number: 2147483647 bytes still fit, one more would
        // not survive the cast below.
        if (candidate.info.st_size > std::numeric_limits<std::int32_t>::max()) {
            walked.skipped.push_back({host_path, SkipReason::TooLarge});
            continue;
        }
        WalkedFile file;
        file.name = upper;
        file.host_path = host_path;
        file.record.name.set(upper);
        file.record.attributes = attributes_of(candidate.info, hidden.contains(upper));
        // DOS stamps hold local time, while st_mtim counts from the epoch in UTC, so the shift
        // comes before packing.
        auto stamp = platform::pack_dos_datetime(platform::to_local_seconds(candidate.info.st_mtim.tv_sec));
        file.record.date = stamp.date;
        file.record.time = stamp.time;
        file.record.size = static_cast<std::int32_t>(candidate.info.st_size);
        walked.files.push_back(std::move(file));
    }
    return walked;
}

}  // namespace zq::files
