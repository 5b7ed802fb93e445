/*
 * Creates the directories that the configured paths need and asks whether the configuration should
 * be done again. run_verification handles the two questions, and make_configured_directories goes
 * through the path slots, splitting each path with directory_prefixes and creating what is missing
 * from the top down. Failures do not stop the work; they are reported and collected for the
 * caller.
 */
#include "setup/directory_check.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <optional>
#include <system_error>

namespace zq::setup {
namespace {

// Paths are handled in this order, which is also the order of the reports.
constexpr std::array<std::uint16_t, 7> kPathLines{497, 500, 498, 499, 52, 57, 58};

bool is_separator(char character) { return character == '\\' || character == '/'; }

// The drive a DOS path lies on: its letter, C for "\DIR" (the current drive); none for a host
// path ("/...") or one relative to the start directory.
std::optional<char> drive_of(std::string_view path) {
    // A colon in second place marks a drive even without a separator after it; a character before
    // it that is not a letter gives no drive.
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = path[0];
        if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
        if (letter >= 'A' && letter <= 'Z') return letter;
        return std::nullopt;
    }
    if (!path.empty() && path[0] == '\\') return platform::DosPaths::kCurrentDrive;
    return std::nullopt;
}

// Y or N only.
std::optional<char> ask_yes_no(SetupConsole& console) {
    for (;;) {
        const auto key = console.read_key();
        if (!key) return std::nullopt;
        const char answer = key_character(*key);
        if (answer == 'Y' || answer == 'N') return answer;
    }
}

}  // namespace

// Lists each directory above the last separator, shortest first, since mkdir makes one level at a
// time. "C:\BBS\FILES\" gives "C:\BBS" and "C:\BBS\FILES"; without the final separator it gives
// only "C:\BBS". The drive and root are never listed.
std::vector<std::string> directory_prefixes(std::string_view path) {
    std::vector<std::string> prefixes;
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') start = 2;
    if (start < path.size() && is_separator(path[start])) ++start;
    for (std::size_t at = start; at < path.size(); ++at) {
        // A doubled separator ends no new name, so it adds no second entry for the same directory.
        if (is_separator(path[at]) && at > start && !is_separator(path[at - 1])) {
            prefixes.emplace_back(path.substr(0, at));
        }
    }
    return prefixes;
}

std::vector<std::string> make_configured_directories(const SetupSlots& slots, const platform::HostSettings& host,
                                                     const std::function<void(const std::string&)>& report) {
    const platform::DosPaths paths(host);
    std::vector<std::string> unmade;
    // Collects the whole message as shown, not just the path.
    const auto failed = [&](const std::string& line) {
        report(line);
        unmade.push_back(line);
    };
    std::string drives_tried;
    for (std::uint16_t line : kPathLines) {
        const std::string& path = slots.at(line);
        if (path.empty() || path == "NONE") continue;
        const auto drive = drive_of(path);
        if (drive && drives_tried.find(*drive) == std::string::npos) {
            // Noted before the attempt, so a drive folder that cannot be made is tried and
            // reported once, not for every path on it.
            drives_tried += *drive;
            const std::string& folder = host.drive_folder(*drive);
            std::error_code status;
            const std::string name = std::string(1, *drive) + ":";
            // The error_code form does not throw; a folder that cannot be examined counts as
            // missing and goes on to mkdir.
            if (!std::filesystem::is_directory(folder, status)) {
                if (::mkdir(folder.c_str(), 0770) == 0) {
                    report("Making Directory " + name + " (" + folder + ")");
                } else {
                    failed("Unable to make directory " + name + " (" + folder + ": " + std::strerror(errno) + ")");
                }
            }
        }
        for (const std::string& directory : directory_prefixes(path)) {
            const auto host_path = paths.to_host(directory);
            std::error_code status;
            if (std::filesystem::is_directory(host_path, status)) {
                report("Found Directory " + directory);
            } else if (::mkdir(host_path.c_str(), 0770) == 0) {
                // A parent shared by several paths is made for the first and reported as found for
                // the later ones.
                report("Making Directory " + directory);
            } else {
                failed("Unable to make directory " + directory);
            }
        }
    }
    return unmade;
}

VerifyResult run_verification(SetupConsole& console, const SetupSlots& slots, const platform::HostSettings& host) {
    console.clear();
    console.print("Verify Configuration (Y/N)");
    auto verify = ask_yes_no(console);
    if (!verify) return {Dialogue::KeysEnded, AfterWriting::Finish, {}};
    console.print(std::string(1, *verify) + "\n");
    // Declining skips the directories and the second question too.
    if (*verify == 'N') return {Dialogue::Done, AfterWriting::Finish, {}};
    auto unmade =
        make_configured_directories(slots, host, [&console](const std::string& line) { console.print(line + "\n"); });
    console.print("\nRe-do Configuration File (Y/N)?   ");
    auto redo = ask_yes_no(console);
    // The directories have been handled by now, so the list of failures is returned even though
    // the keys ended.
    if (!redo) return {Dialogue::KeysEnded, AfterWriting::Finish, std::move(unmade)};
    console.print(std::string(1, *redo) + "\n");
    // Redo is only a request to the caller; nothing is repeated here.
    return {Dialogue::Done, *redo == 'Y' ? AfterWriting::Redo : AfterWriting::Finish, std::move(unmade)};
}

}  // namespace zq::setup
