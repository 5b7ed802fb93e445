/*
 * Makes the names of the area databases and turns DOS directory and file names into host paths.
 * checked_dos_directory is the gate for directories: host_directory maps only the form it returns,
 * and host_file adds a file name under the 8.3 rule. configured_file leaves the directory
 * unchecked and holds only the name to that rule.
 */
#include "files/area_paths.h"

#include <cstdio>

#include "formats/directory_record.h"
#include "platform/text.h"

namespace zq::files {
std::string database_file_name(std::string_view label) {
    std::string name = "FILES";
    name += label;
    name += ".BBS";
    return name;
}

std::string download_area_label(int path_number) { return std::to_string(path_number); }

std::string conference_area_label(int conference) {
    // The longest int, -2147483648, makes 15 + 11 characters and the NUL, 27 of the 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "for Conference %d", conference);
    return text;
}

// Leading spaces are dropped first, so "   " and " none" count as unused; so does a longer path
// such as "NONESUCH", as only four characters are compared.
bool is_unused_path(std::string_view path) {
    while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
    return path.empty() || platform::upper_case(path.substr(0, 4)) == "NONE";
}

std::optional<std::string> checked_dos_directory(std::string_view directory) {
    if (directory.size() < 3 || directory[1] != ':') return std::nullopt;
    char drive = platform::upper_case(directory[0]);
    if (drive < 'A' || drive > 'Z' || (directory[2] != '\\' && directory[2] != '/')) return std::nullopt;
    std::string checked{drive, ':', '\\'};
    std::string_view rest = directory.substr(3);
    // "c:/files/new" gives "C:\", then "FILES\" and "NEW\"; "C:\" alone has no components and
    // stays as it is.
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of("\\/");
        std::string_view component = rest.substr(0, end);
        if (!platform::is_safe_name(component, platform::NameRule::Dos83)) return std::nullopt;
        checked += platform::upper_case(component);
        checked += '\\';
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    if (!formats::DirectoryRecord::fits(checked)) return std::nullopt;
    return checked;
}

std::optional<std::filesystem::path> host_directory(const platform::DosPaths& paths, std::string_view directory) {
    auto checked = checked_dos_directory(directory);
    if (!checked) return std::nullopt;
    return paths.to_host(*checked);
}

std::optional<std::filesystem::path> host_file(const platform::DosPaths& paths, std::string_view directory,
                                               std::string_view name) {
    auto folder = host_directory(paths, directory);
    if (!folder) return std::nullopt;
    return platform::join_outside_name(*folder, name, platform::NameRule::Dos83);
}

std::optional<std::filesystem::path> configured_file(const platform::DosPaths& paths,
                                                     std::string_view configured_directory, std::string_view name) {
    return platform::join_outside_name(paths.to_host(configured_directory), name, platform::NameRule::Dos83);
}

}  // namespace zq::files
