#pragma once
// The host settings (environment variables ZQBBS_*), read in one place at start-up.
//
//   ZQBBS_DRIVE_<X>   host folder that stands for DOS drive X:      default ./drive_x/ (start dir)
//   ZQBBS_COM<n>      the line behind COM n (n = 1..8): telnet:[HOST:]PORT, raw:[HOST:]PORT,
//                     tty:DEVICE, fd:N or none              default telnet:127.0.0.1:(2321 + n)
//   ZQBBS_CHARSET<n>  the character set of callers on COM n: cp437, or utf8 for terminals that
//                     speak UTF-8 (a caller may still choose UTF-8 at the graphics question)
//                                                                               default cp437
//   ZQBBS_SCREEN      a file kept equal to the 4000 bytes of the local screen   default none
//   ZQBBS_LPT<n>      printer n (n = 1..3): a file, or |command                 default none
//   ZQBBS_ZQCOMM      the resident line daemon's socket; unset means not loaded
//   ZQBBS_VIDEO       MONO for a monochrome console (video mode 7)              default colour
//   ZQBBS_SHM         name of the communications area's shared memory           default derived
//   ZQBBS_LAN         this machine's LAN chat endpoint, [HOST:]PORT (UDP)       default none (no LAN)
//   ZQBBS_LAN_PEERS   the other machines' endpoints, separated by commas        default none
//   ZQBBS_LAN_KEY     a file (mode 0600) with the key LAN datagrams are signed with  default unsigned
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zq::platform {

struct HostSettings {
    std::filesystem::path start_directory;
    std::array<std::string, 26> drive;   // host folder of drive 'A' + i, ends with '/'
    std::array<std::string, 9> com;      // index 1..8
    std::array<bool, 9> utf8{};          // index 1..8: callers on that line get UTF-8
    std::array<std::string, 4> lpt;      // index 1..3; empty: nothing is printed
    std::string screen_file;             // empty: none
    std::string zqcomm;                  // empty: not loaded
    bool monochrome = false;
    std::string shm_name;                // empty: derived from bbs_path
    std::string lan_bind;                // empty: no LAN transport
    std::string lan_peers;
    std::string lan_key_file;            // empty: datagrams are not signed

    // Reads the settings through lookup (getenv in the program, a map in tests).
    static HostSettings read(const std::filesystem::path& start_directory,
                             const std::function<std::optional<std::string>(const std::string&)>& lookup);
    static HostSettings from_environment(const std::filesystem::path& start_directory);

    const std::string& drive_folder(char letter) const;
};

}  // namespace zq::platform
