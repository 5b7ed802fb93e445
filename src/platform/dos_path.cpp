/*
 * Maps DOS path text to host paths and checks single file names before they are joined to a
 * folder. DosPaths::to_host picks a base folder, reduces the rest to a list of components and then
 * resolves them one at a time through find_case_insensitive. join_outside_name runs is_safe_name
 * first and uses the same search afterwards. The search reads the live directory, so a result
 * reflects the disk at the time of the call.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <vector>

#include "platform/text.h"

namespace zq::platform {
namespace {

constexpr std::size_t kMaxNameBytes = 255;


bool is_separator(char c) { return c == '\\' || c == '/'; }

// DOS reaches these devices by name in any directory and with any extension ("NUL.TXT" is NUL).
bool is_device_name(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kDevices{"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    std::string_view base = name.substr(0, name.find('.'));
    // A blank before the dot must not hide a device: "NUL .TXT" is compared as "NUL".
    base = trim_trailing_blanks(base);
    for (std::string_view device : kDevices) {
        if (equal_ignoring_case(base, device)) return true;
    }
    // Matches COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 are ordinary names.
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
        std::string_view stem = base.substr(0, 3);
        return equal_ignoring_case(stem, "COM") || equal_ignoring_case(stem, "LPT");
    }
    return false;
}

// Characters DOS accepts in a file name besides letters and digits; bytes 128-255 are accepted too.
bool is_dos_name_character(unsigned char c) {
    static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

// Splits at the first dot. A second dot ends up in the extension and is refused there, because '.'
// is not a name character: "A.B.C" fails on "B.C". "NAME." fails for its empty extension.
bool is_dos83_name(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
    for (std::string_view part : {base, extension}) {
        for (char c : part) {
            if (!is_dos_name_character(static_cast<unsigned char>(c))) return false;
        }
    }
    return true;
}

std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::optional<std::filesystem::path> find_case_insensitive(const std::filesystem::path& folder,
                                                           std::string_view name) {
    // Refusing "." and ".." here also keeps the directory's own entries of those names from ever
    // matching below.
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes) return std::nullopt;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::filesystem::path exact = folder / std::string(name);
    struct stat info {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    if (::lstat(exact.c_str(), &info) == 0) return exact;

    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view entry_name = entry->d_name;
        if (!equal_ignoring_case(entry_name, name)) continue;
        // The name is copied because the next readdir may overwrite the entry. Keeping the
        // smallest makes the result independent of directory order.
        if (!best || entry_name < *best) best = std::string(entry_name);
    }
    ::closedir(directory);
    if (!best) return std::nullopt;
    return folder / *best;
}

std::filesystem::path DosPaths::to_host(std::string_view dos_path) const {
    dos_path = up_to_nul(dos_path);
    std::filesystem::path base;
    std::string_view rest = dos_path;
    if (!rest.empty() && rest.front() == '/') {
        base = "/";
    } else if (rest.size() >= 2 && rest[1] == ':' && upper_case(rest[0]) >= 'A' && upper_case(rest[0]) <= 'Z') {
        // What follows the colon is always taken from the drive's root, so "C:NAME" and "C:\NAME"
        // give the same path.
        base = settings_->drive_folder(rest[0]);
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest.front() == '\\') {
        base = settings_->drive_folder(kCurrentDrive);
    } else {
        base = settings_->start_directory;
    }
    // The drive folders end with "/"; drop it so that the bare drive maps to the folder itself.
    if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();

    // ".." is settled on the text alone, before the disk is consulted. In "C:\BBS\..\MSG\NEW.DAT"
    // BBS is pushed and popped again, which leaves MSG and NEW.DAT; BBS need not exist.
    std::vector<std::string_view> components;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        std::string_view component = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(component);
    }

    std::filesystem::path host = base;
    bool looking = true;   // once a component is missing, nothing below it can exist
    for (std::string_view component : components) {
        if (looking) {
            if (auto found = find_case_insensitive(host, component)) {
                host = std::move(*found);
                continue;
            }
            looking = false;
        }
        host /= std::string(component);
    }
    return host;
}

// Each part is cut at its own NUL, then the two are joined with no separator added. The directory
// must therefore end in one: "C:\BBS" and "A.DAT" would give "C:\BBSA.DAT".
std::filesystem::path DosPaths::to_host(std::string_view dos_directory, std::string_view name) const {
    std::string joined(up_to_nul(dos_directory));
    joined += up_to_nul(name);
    return to_host(joined);
}

bool is_safe_name(std::string_view name, NameRule rule) {
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Refusing ':' keeps out drive prefixes. Bytes from 0x80 up pass.
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    if (is_device_name(name)) return false;
    return rule == NameRule::Plain || is_dos83_name(name);
}

std::optional<std::filesystem::path> join_outside_name(const std::filesystem::path& folder,
                                                       std::string_view name, NameRule rule) {
    // The check comes before the disk is touched, so a refused name is not even looked up.
    if (!is_safe_name(name, rule)) return std::nullopt;
    if (auto existing = find_case_insensitive(folder, name)) return existing;
    return folder / std::string(name);
}

}  // namespace zq::platform
