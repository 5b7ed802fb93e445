#pragma once
// DOS path names on the host.
//
// "X:\DIR\NAME" maps to the host folder of drive X (HostSettings::drive_folder); "\" and "/" both
// separate; a name without a drive is relative to the start directory; a path that begins with "/"
// is a host path used as written. Existing names are found case-insensitively, component by
// component; a component that does not exist is kept as written (the system builds new names in
// upper case). Names that come from callers, peers or records are joined only through
// join_outside_name, never by string concatenation.
//
// A path is text up to its first NUL, as the DOS code saw it. "." and empty components are dropped;
// ".." removes the component before it but never climbs above the drive folder (or the start
// directory, or "/"), so a configured path stays on its drive. "\DIR" without a drive letter is on
// the current drive, which is always C:.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_settings.h"

namespace zq::platform {

class DosPaths {
public:
    static constexpr char kCurrentDrive = 'C';

    explicit DosPaths(const HostSettings& settings) : settings_(&settings) {}

    // The host path for a DOS path (file or directory).
    std::filesystem::path to_host(std::string_view dos_path) const;
    // The host path for directory text + file name, as the system builds "%s%s".
    std::filesystem::path to_host(std::string_view dos_directory, std::string_view name) const;

private:
    const HostSettings* settings_;
};

// Finds an existing entry of folder whose name equals name ignoring case (exact match preferred;
// among several others the one whose name sorts first byte by byte). Only A-Z and a-z fold, as DOS
// folded them. nullopt also for a name that is not one component.
std::optional<std::filesystem::path> find_case_insensitive(const std::filesystem::path& folder,
                                                           std::string_view name);

enum class NameRule {
    Plain,  // one path component: no separators, no "..", no device names, printable, <= 255 bytes
    Dos83,  // additionally an 8.3 name: 1-8 name characters, optional "." and 1-3 extension characters
};

// True when name may be used as one component under a folder we chose.
bool is_safe_name(std::string_view name, NameRule rule);

// The one checked join for outside names: folder / name when is_safe_name(name, rule), the
// existing entry of another case when there is one; nullopt when the name is refused.
std::optional<std::filesystem::path> join_outside_name(const std::filesystem::path& folder,
                                                       std::string_view name,
                                                       NameRule rule = NameRule::Dos83);

}  // namespace zq::platform
