#pragma once
// The drop files a door reads to learn about its caller: "DOOR%02d.SYS" (35 lines) and
// "ZQINFO%02d.INF" (13 lines or fewer, upper case, ended by a byte 26), both in the board's
// directory with CR LF line ends. Door programs parse them by line number, so every line is
// written even when its value is empty.
//
// Contract:
// - The texts are built from DropFacts alone (door_sys_text, zqinfo_text): no node, no clock.
// - write_drop_files replaces both files, created 0600 (they name the caller), and tells the
//   caller "Unable to Build DOOR.SYS File-Abort" / "Unable to Build ZQINFO.INF File-Abort" when
//   one cannot be made; then nothing of it is left behind.
// - The password line of DOOR.SYS is empty: callers' passwords are kept only as hashes.
#include <cstdint>
#include <string>
#include <string_view>

namespace zq {
struct Node;
}
namespace zq::io {
class CallerDialogue;
}

namespace zq::doors {

enum class Graphics { Plain, Ansi, Restricted };   // NG, GR, CG

struct DropFacts {
    int port = 0;                   // 0 in a local call
    int rate_index = 0;             // 0 = 300 ... 4 = 9600; higher rates count as 9600
    int node_number = 1;
    bool printer_on = false;
    bool bell_on = false;
    std::string caller_name;        // upper case, "FIRST LAST"
    std::string town;
    int level = 1;
    std::int64_t seconds_used_today = 0;   // this call included
    std::string last_call_text;     // the 24-character date text of the caller's last call
    std::int64_t seconds_left = 0;
    Graphics graphics = Graphics::Plain;
    int screen_length = 24;
    bool expert = false;
    std::string conferences;        // the numbers of the joined conferences, one after another
    std::int32_t record_number = 0;
    int uploads = 0;
    int downloads = 0;
    std::string config_file_name;
    int own_net = 0;
    int own_node = 0;
    std::string board_name;
    std::string sysop_name;
    bool desqview = false;
};

std::string door_sys_text(const DropFacts& facts);
std::string zqinfo_text(const DropFacts& facts);

// The town as the info file writes it: letters, blanks and the first "," stay, every other
// character becomes a blank; nothing left gives "No Town "; without a comma ", NA" follows.
std::string clean_town(std::string_view town);

// The facts of the call in progress, the time accounting brought up to date.
DropFacts drop_facts(Node& node);

// Host paths of this node's drop files in the board's directory.
std::string door_file_path(Node& node);
std::string door_info_path(Node& node);

bool write_drop_files(Node& node, io::CallerDialogue& dialogue);
void delete_drop_files(Node& node);

}  // namespace zq::doors
