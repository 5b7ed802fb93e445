/*
 * Builds the index of an area from the single-directory listings of walk_directory. index_area
 * checks the DOS path, resolves the link roots once and lists the root; index_directory then adds
 * each listing to one shared AreaIndex and recurses, so a parent's files stand before those of its
 * subdirectories. Only a failure at the root fails the whole index; lower down it becomes a
 * skipped entry.
 */
#include "files/area_index.h"

#include "files/area_paths.h"
#include "formats/directory_record.h"

namespace zq::files {
namespace {

void index_directory(const std::string& dos_path, const std::vector<std::filesystem::path>& roots, AreaIndex& index,
                     WalkedDirectory walked) {
    ++index.directories_walked;
    index.skipped.insert(index.skipped.end(), walked.skipped.begin(), walked.skipped.end());
    if (!walked.files.empty()) {
        DatabaseDirectory directory{dos_path, {}};
        directory.files.reserve(walked.files.size());
        for (auto& file : walked.files) directory.files.push_back(file.record);
        index.file_count += directory.files.size();
        index.directories.push_back(std::move(directory));
    }
    for (const auto& sub : walked.subdirectories) {
        // dos_path ends with "\", as checked_dos_directory leaves it: "C:\FILES\" and "NEW" give
        // "C:\FILES\NEW\".
        std::string sub_path = dos_path + sub.name + "\\";
        if (!formats::DirectoryRecord::fits(sub_path)) {
            index.skipped.push_back({sub.host_path, SkipReason::PathTooLong});
            continue;
        }
        auto listed = walk_directory(sub.host_path, roots);
        if (!listed) {
            index.skipped.push_back({sub.host_path, SkipReason::Unreadable});
            continue;
        }
        index_directory(sub_path, roots, index, std::move(listed.value()));
    }
}

}  // namespace

Result<AreaIndex, IndexError> index_area(const std::filesystem::path& host_root, std::string_view dos_root,
                                         const std::vector<std::filesystem::path>& drive_folders) {
    auto checked = checked_dos_directory(dos_root);
    if (!checked) return fail(IndexError{IndexProblem::UnusableDosPath});
    std::vector<std::filesystem::path> folders = drive_folders;
    // The area itself counts as a root, so links between its own files are listed even when it
    // lies outside the drive folders.
    folders.push_back(host_root);
    const auto roots = link_roots(folders);
    auto listed = walk_directory(host_root, roots);
    if (!listed) return fail(IndexError{IndexProblem::RootMissing, listed.error()});
    AreaIndex index;
    index_directory(*checked, roots, index, std::move(listed.value()));
    return index;
}

}  // namespace zq::files
