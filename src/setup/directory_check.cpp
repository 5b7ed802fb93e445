#include "setup/directory_check.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <system_error>

namespace zq::setup {
namespace {

constexpr std::array<std::uint16_t, 7> kPathLines{497, 500, 498, 499, 52, 57, 58};

bool is_separator(char character) { return character == '\\' || character == '/'; }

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

std::vector<std::string> directory_prefixes(std::string_view path) {
    std::vector<std::string> prefixes;
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') start = 2;
    if (start < path.size() && is_separator(path[start])) ++start;
    for (std::size_t at = start; at < path.size(); ++at) {
        if (is_separator(path[at]) && at > start && !is_separator(path[at - 1])) {
            prefixes.emplace_back(path.substr(0, at));
        }
    }
    return prefixes;
}

void make_configured_directories(const SetupSlots& slots, const platform::DosPaths& paths,
                                 const std::function<void(const std::string&)>& report) {
    for (std::uint16_t line : kPathLines) {
        const std::string& path = slots.at(line);
        if (path.empty() || path == "NONE") continue;
        for (const std::string& directory : directory_prefixes(path)) {
            const auto host = paths.to_host(directory);
            std::error_code status;
            if (std::filesystem::is_directory(host, status)) {
                report("Found Directory " + directory);
            } else if (::mkdir(host.c_str(), 0770) == 0) {
                report("Making Directory " + directory);
            } else {
                report("Unable to make directory " + directory);
            }
        }
    }
}

VerifyResult run_verification(SetupConsole& console, const SetupSlots& slots, const platform::DosPaths& paths) {
    console.clear();
    console.print("Verify Configuration (Y/N)");
    auto verify = ask_yes_no(console);
    if (!verify) return {Dialogue::KeysEnded, AfterWriting::Finish};
    console.print(std::string(1, *verify) + "\n");
    if (*verify == 'N') return {Dialogue::Done, AfterWriting::Finish};
    make_configured_directories(slots, paths, [&console](const std::string& line) { console.print(line + "\n"); });
    console.print("\nRe-do Configuration File (Y/N)?   ");
    auto redo = ask_yes_no(console);
    if (!redo) return {Dialogue::KeysEnded, AfterWriting::Finish};
    console.print(std::string(1, *redo) + "\n");
    return {Dialogue::Done, *redo == 'Y' ? AfterWriting::Redo : AfterWriting::Finish};
}

}  // namespace zq::setup
