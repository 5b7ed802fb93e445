/*
 * Fills HostSettings from named text values, applying defaults, and answers which host folder
 * stands for a drive letter. read does the work through a lookup function, and from_environment
 * supplies one backed by getenv.
 */
#include "platform/host_settings.h"

#include <cctype>
#include <cstdlib>

#include "platform/text.h"

namespace zq::platform {

HostSettings HostSettings::read(const std::filesystem::path& start_directory,
                                const std::function<std::optional<std::string>(const std::string&)>& lookup) {
    HostSettings s;
    s.start_directory = start_directory;
    for (int i = 0; i < 26; ++i) {
        char upper = static_cast<char>('A' + i);
        auto value = lookup(std::string("ZQBBS_DRIVE_") + upper);
        std::string folder;
        if (value && !value->empty()) {
            folder = *value;
            // A relative folder is anchored at the start directory.
            if (folder.front() != '/') folder = (start_directory / folder).string();
        } else {
            folder = (start_directory / (std::string("drive_") + static_cast<char>('a' + i))).string();
        }
        // back() is valid because both branches above leave folder non-empty.
        if (folder.back() != '/') folder += '/';
        s.drive[i] = folder;
    }
    for (int n = 1; n <= 8; ++n) {
        auto value = lookup("ZQBBS_COM" + std::to_string(n));
        // An empty value counts as unset. COM1 defaults to port 2322 and COM8 to 2329.
        s.com[n] = value && !value->empty() ? *value : "telnet:127.0.0.1:" + std::to_string(2321 + n);
        auto charset = lookup("ZQBBS_CHARSET" + std::to_string(n));
        s.utf8[n] = charset && (equal_ignoring_case(*charset, "utf8") || equal_ignoring_case(*charset, "utf-8"));
    }
    for (int n = 1; n <= 3; ++n) {
        auto value = lookup("ZQBBS_LPT" + std::to_string(n));
        if (value) s.lpt[n] = *value;
    }
    // From here on an empty value is stored as it is, which equals the default for these fields.
    if (auto v = lookup("ZQBBS_SCREEN")) s.screen_file = *v;
    if (auto v = lookup("ZQBBS_ZQCOMM")) s.zqcomm = *v;
    if (auto v = lookup("ZQBBS_SHM")) s.shm_name = *v;
    if (auto v = lookup("ZQBBS_LAN")) s.lan_bind = *v;
    if (auto v = lookup("ZQBBS_LAN_PEERS")) s.lan_peers = *v;
    if (auto v = lookup("ZQBBS_LAN_KEY")) s.lan_key_file = *v;
    if (auto v = lookup("ZQBBS_VIDEO")) {
        std::string word = upper_case(*v);
        s.monochrome = word == "MONO" || word == "MONOCHROME" || word == "7";
    }
    return s;
}

HostSettings HostSettings::from_environment(const std::filesystem::path& start_directory) {
    return read(start_directory, [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        // An unset variable must become nullopt, since a std::string cannot be built from a null
        // pointer.
        if (v == nullptr) return std::nullopt;
        return std::string(v);
    });
}

// Either case of the letter works, and anything outside A to Z gets index 2, drive C. The
// reference lives only as long as this object.
const std::string& HostSettings::drive_folder(char letter) const {
    int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (i < 0 || i >= 26) i = 2;
    return drive[i];
}

}  // namespace zq::platform
