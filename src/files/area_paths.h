#pragma once
// Names and paths of the file areas: database names, area labels, and the checked way from a DOS
// directory and name found in a record, a directory file or a directory walk to a host path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace zq::files {

// "FILES%s.BBS" with the area label.
std::string database_file_name(std::string_view label);
// Labels of the areas: "1" to "6" for the download paths, "for Conference %d" for conferences.
std::string download_area_label(int path_number);
std::string conference_area_label(int conference);

// A configured path that marks an unused slot: empty or beginning with "NONE".
bool is_unused_path(std::string_view path);

// A DOS directory of a file database: "X:\" followed by 8.3 components, each ending with "\".
// Returns it upper-cased with "\" separators and the final "\" added, or nullopt when it has no
// drive letter, a component that is not a safe 8.3 name ("..", a device, a long name), or does
// not fit a DirectoryRecord.
std::optional<std::string> checked_dos_directory(std::string_view directory);

// The host folder of a DOS directory read from outside (a database record), after
// checked_dos_directory; nullopt when refused.
std::optional<std::filesystem::path> host_directory(const platform::DosPaths& paths, std::string_view directory);
// The host path of a file named in a record: the checked directory joined with name under the
// 8.3 rule; nullopt when either is refused.
std::optional<std::filesystem::path> host_file(const platform::DosPaths& paths, std::string_view directory,
                                               std::string_view name);

// The host path of a file named from outside (a caller, an upload description, a batch list) in a
// directory of the configuration, which may also be a host path: the name under the 8.3 rule.
std::optional<std::filesystem::path> configured_file(const platform::DosPaths& paths,
                                                     std::string_view configured_directory, std::string_view name);

}  // namespace zq::files
