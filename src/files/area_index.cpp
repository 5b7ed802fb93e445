#include "files/area_index.h"

#include "files/area_paths.h"
#include "formats/directory_record.h"

namespace zq::files {
namespace {

void index_directory(const std::string& dos_path, AreaIndex& index, WalkedDirectory walked) {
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
        std::string sub_path = dos_path + sub.name + "\\";
        if (!formats::DirectoryRecord::fits(sub_path)) {
            index.skipped.push_back({sub.host_path, SkipReason::PathTooLong});
            continue;
        }
        auto listed = walk_directory(sub.host_path);
        if (!listed) {
            index.skipped.push_back({sub.host_path, SkipReason::Unreadable});
            continue;
        }
        index_directory(sub_path, index, std::move(listed.value()));
    }
}

}  // namespace

Result<AreaIndex, IndexError> index_area(const std::filesystem::path& host_root, std::string_view dos_root) {
    auto checked = checked_dos_directory(dos_root);
    if (!checked) return fail(IndexError{IndexProblem::UnusableDosPath});
    auto listed = walk_directory(host_root);
    if (!listed) return fail(IndexError{IndexProblem::RootMissing, listed.error()});
    AreaIndex index;
    index_directory(*checked, index, std::move(listed.value()));
    return index;
}

}  // namespace zq::files
