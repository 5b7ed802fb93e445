// fileindx: builds the file databases of a board from its download and conference paths.
//
// Each database is written beside the old one and renamed over it, so a node that is reading the
// old one finishes with it undisturbed, and a run that fails leaves the old one in place.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/area_index.h"
#include "files/area_paths.h"
#include "files/file_database.h"
#include "node/config_loader.h"
#include "platform/dos_path.h"
#include "platform/host_settings.h"
#include "platform/share_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: fileindx [CONFIGURATION-FILE]\n"
    "\n"
    "Builds the file databases of the board in its BBS operating path: FILES1.BBS to\n"
    "FILES6.BBS for download paths 1 to 6, and \"FILESfor Conference N.BBS\" for the path\n"
    "of each conference N in use. Each holds, depth first and sorted by name, every\n"
    "directory of the area that has files, followed by its files. Only 8.3 names are\n"
    "taken; files listed in a directory's .zq-hidden file are marked private.\n"
    "\n"
    "CONFIGURATION-FILE is the board's configuration, ZQ-BBS.CFG when not given. DOS\n"
    "drive letters map to host folders through ZQBBS_DRIVE_<X> (default ./drive_x/).\n"
    "\n"
    "Exit status: 0 when every database was written, 1 when one could not be built\n"
    "(its old database is kept), 2 for bad arguments.\n";

// One directory tree to index. The label determines the database's file name, and dos_path is
// still as configured; build() brings it into directory form.
struct Area {
    std::string label;
    std::string dos_path;
    std::string description;  // "download path 1", "conference 3"
};

// Lists the areas to build, download paths first and then conferences. Numbers come from the
// position in the configuration, so an unused path leaves a gap instead of shifting the rest: with
// path 2 unused, path 3 is still labelled as number 3.
std::vector<Area> configured_areas(const zq::core::BbsConfig& config) {
    std::vector<Area> areas;
    for (std::size_t i = 0; i < config.download_path.size(); ++i) {
        int number = static_cast<int>(i) + 1;
        if (zq::files::is_unused_path(config.download_path[i])) continue;
        areas.push_back({zq::files::download_area_label(number), config.download_path[i],
                         "download path " + std::to_string(number)});
    }
    // The configured count may be negative or larger than the table of paths. Clamping it keeps
    // the index k - 1 inside conference_path, and a result of 0 skips the loop.
    int conferences = std::clamp<int>(config.conference_count, 0, static_cast<int>(config.conference_path.size()));
    for (int k = 1; k <= conferences; ++k) {
        const std::string& path = config.conference_path[static_cast<std::size_t>(k) - 1];
        if (zq::files::is_unused_path(path)) continue;
        areas.push_back({zq::files::conference_area_label(k), path, "conference " + std::to_string(k)});
    }
    return areas;
}

// The DOS form of a configured path: "\" separators and the final "\" the configuration may lack.
std::string as_directory(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    // An empty path stays empty rather than becoming "\", which would name a root directory.
    // "C:/FILES" ends up as "C:\FILES\".
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

// Indexes one area and replaces its database, which goes into bbs_path and not into the indexed
// area. A failure prints its reason and returns false, so the caller only has to remember that
// something failed.
bool build(const Area& area, const zq::platform::DosPaths& paths, const std::vector<std::filesystem::path>& drives,
           const std::string& bbs_path) {
    std::string database = zq::files::database_file_name(area.label);
    std::string root = as_directory(area.dos_path);
    // A refusal is not reported here: root then keeps its plain directory form, and index_area is
    // left to judge it and supply the error.
    if (auto checked = zq::files::checked_dos_directory(root)) root = *checked;
    auto index = zq::files::index_area(paths.to_host(root), root, drives);
    if (!index) {
        // This problem lies in the configured path itself, so the message explains the path. Other
        // problems are reported with their DOS error number.
        if (index.error().problem == zq::files::IndexProblem::UnusableDosPath) {
            std::printf("%s: not written: %s of %s has no drive letter or a name that is not 8.3\n",
                        database.c_str(), area.description.c_str(), root.c_str());
        } else {
            std::printf("%s: not written: %s of %s cannot be read (DOS error %d)\n", database.c_str(),
                        area.description.c_str(), root.c_str(), index.error().dos_error);
        }
        return false;
    }
    // Skipped entries are reported but do not fail the area: the database is still written with
    // what remains.
    for (const auto& skipped : index->skipped) {
        std::printf("%s: skipped %s: %s\n", database.c_str(), skipped.host_path.c_str(),
                    zq::files::describe(skipped.reason));
    }
    std::vector<std::uint8_t> bytes = zq::files::encode_database(index->directories);
    std::filesystem::path target = paths.to_host(bbs_path, database);
    // replace_file returns 0 on success and otherwise the DOS error that goes into the message.
    if (int error = zq::platform::replace_file(target, bytes); error != 0) {
        std::printf("%s: not written: %s cannot be replaced (DOS error %d)\n", database.c_str(), target.c_str(), error);
        return false;
    }
    std::printf("%s: %zu files in %zu directories of %s (%s)\n", database.c_str(), index->file_count,
                index->directories.size(), root.c_str(), area.description.c_str());
    return true;
}

}  // namespace

// Bad arguments end with status 2 before anything is read. A configuration that cannot be loaded
// ends with 1, the same status as a database that could not be built.
int main(int argc, char** argv) {
    std::string name = "ZQ-BBS.CFG";
    if (argc > 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (argc == 2) {
        std::string_view word = argv[1];
        // The help words must be tested before the check for a leading "-", which would otherwise
        // refuse "-h" and "--help" as unknown options.
        if (word == "-h" || word == "--help" || word == "/?") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (word.empty() || word.front() == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        }
        name = word;
    }

    std::error_code error;
    // The error_code form does not throw when the working directory cannot be determined, for
    // example because it was removed; "." then takes its place.
    std::filesystem::path start = std::filesystem::current_path(error);
    if (error) start = ".";
    const auto settings = zq::platform::HostSettings::from_environment(start);
    const zq::platform::DosPaths paths(settings);

    auto config = zq::core::load_configuration(paths.to_host(name), name, zq::core::LoadOptions{}, nullptr);
    if (!config) {
        std::printf("fileindx: %s: %s\n", name.c_str(), config.error().message.c_str());
        return 1;
    }

    // Links may lead anywhere on the board's drives, never elsewhere on the host.
    const std::vector<std::filesystem::path> drives = zq::files::drive_link_roots(settings);
    // Starts as true, so a configuration in which no path is in use ends with status 0.
    bool all_written = true;
    for (const Area& area : configured_areas(*config)) {
        // build() stands to the left of && so that it runs for the remaining areas even after one
        // has failed. With the operands swapped, the first failure would stop all later databases
        // from being built.
        all_written = build(area, paths, drives, config->bbs_path) && all_written;
    }
    std::fflush(stdout);
    return all_written ? 0 : 1;
}
