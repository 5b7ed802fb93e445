/*
 * Tells a door program about the call through two text files. drop_facts copies the node's state
 * into one DropFacts, the two text builders turn that into lines without touching the node, and
 * write_file puts the result on disk. Doors read the lines by position, so their order is the
 * format, and a value that is not known still gets its line. If either file cannot be built,
 * write_drop_files leaves neither behind.
 */
#include "doors/drop_files.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "formats/user_record.h"
#include "io/caller_dialogue.h"
#include "io/shared_access.h"
#include "io/text_format.h"
#include "io/time_limit.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::doors {
namespace {

constexpr std::string_view kProgramName = "ZQ-BBS V3.2A";
constexpr char kEndOfFile = 26;

void line(std::string& text, std::string_view value) {
    text += value;
    text += "\r\n";
}

std::string yes_no(bool value) { return value ? " Y" : " N"; }

// "dd/mm/yy" from the 24-character date text ("Wed Dec 23 13:51:59 2026"): the day's two
// characters as they stand, the month's number (December for a name that is none), the year's
// last two digits.
std::string last_call_date(std::string_view date_text) {
    constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string padded(date_text.substr(0, 24));
    // Padding to 24 makes the fixed positions below valid for short text as well. The sample date
    // gives 23/12/26; an empty text gives blanks for day and year around month 12.
    padded.resize(24, ' ');
    std::string_view month = std::string_view(padded).substr(4, 3);
    int number = 12;
    for (std::size_t at = 0; at < kMonths.size(); ++at) {
        if (kMonths[at] == month) {
            number = static_cast<int>(at) + 1;
            break;
        }
    }
    return io::format_text("%c%c/%02d/%c%c", padded[8], padded[9], number, padded[22], padded[23]);
}

std::string_view rate_text(int rate_index) { return formats::user_log_rate_text(rate_index); }

// The first word, and what follows its blank (empty when there is no blank).
std::pair<std::string, std::string> split_name(std::string_view name) {
    std::size_t blank = name.find(' ');
    if (blank == std::string_view::npos) return {std::string(name), {}};
    return {std::string(name.substr(0, blank)), std::string(name.substr(blank + 1))};
}

std::string node_file(Node& node, const char* pattern) {
    char name[24];
    // The remainder keeps the number to the two digits of the pattern: node 7 gives DOOR07.SYS.
    std::snprintf(name, sizeof name, pattern, node.config.node_number % 100);
    return node.paths.to_host(node.config.bbs_path, name).string();
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Replaces one drop file; false when it cannot be made in full (what was made is removed).
bool write_file(Node& node, const std::string& path, std::string_view text) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    platform::OpenMode mode{platform::Access::Write, platform::Share::DenyAll, platform::Create::Truncate};
    auto file = io::open_shared(node, node.config.bbs_path, file_name(path), mode, 0600);
    if (!file) return false;
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    bool written = io::write_shared(node, *file, bytes) == bytes.size();
    // Closed before the results are tested, so a short write does not leave the file open. The
    // close counts as well, since a write error may show up just there.
    bool closed = io::close_shared(node, *file) == 0;
    if (written && closed) return true;
    std::filesystem::remove(path, ignored);
    return false;
}

}  // namespace

// Keeps letters, blanks and the first comma; other characters turn into blanks one for one. "St.
// Ives" becomes "St  Ives, NA", "Leeds, UK" stays as it is, and an empty town gives "No Town ,
// NA".
std::string clean_town(std::string_view town) {
    std::string cleaned;
    bool comma = false;
    for (char c : town) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter || c == ' ') {
            cleaned += c;
        } else if (c == ',' && !comma) {
            cleaned += c;
            comma = true;
        } else {
            cleaned += ' ';
        }
    }
    if (cleaned.empty()) cleaned = "No Town ";
    if (!comma) cleaned += ", NA";
    return cleaned;
}

std::string door_sys_text(const DropFacts& f) {
    std::string text;
    // A local session has port 0 and so gives COM0: here.
    line(text, io::format_text("COM%d:", f.port));
    line(text, rate_text(f.rate_index));
    line(text, " 8");
    line(text, io::format_text(" %d", f.node_number));
    line(text, " N");
    line(text, " Y");
    line(text, yes_no(f.printer_on));
    line(text, yes_no(f.bell_on));
    line(text, " N");
    line(text, f.caller_name);
    line(text, f.town);
    line(text, " NONE");
    line(text, " NONE");
    line(text, "");   // the password: only its hash is kept
    line(text, std::to_string(f.level));
    line(text, std::to_string(f.seconds_used_today));
    line(text, last_call_date(f.last_call_text));
    line(text, std::to_string(f.seconds_left));
    // Whole minutes, rounded down: 119 seconds left give 1.
    line(text, std::to_string(f.seconds_left / 60));
    constexpr std::array<std::string_view, 3> kGraphics{"NG", "GR", "CG"};
    // Indexed by the value of f.graphics: the entries must follow the order of Graphics, here and
    // in zqinfo_text. A new value there needs an entry in both arrays, or the index runs past
    // their end.
    line(text, kGraphics[static_cast<std::size_t>(f.graphics)]);
    line(text, std::to_string(f.screen_length));
    line(text, f.expert ? "1" : "0");
    line(text, f.conferences);
    line(text, " 0");
    line(text, " 01/01/99");
    line(text, std::to_string(f.record_number));
    line(text, " N");
    line(text, io::format_text(" %d", f.uploads));
    line(text, io::format_text(" %d", f.downloads));
    line(text, " 0");
    line(text, "999999");
    line(text, kProgramName);
    line(text, platform::upper_case(f.config_file_name));
    line(text, std::to_string(f.own_net));
    line(text, std::to_string(f.own_node));
    return text;
}

std::string zqinfo_text(const DropFacts& f) {
    std::string text;
    auto [sysop_first, sysop_last] = split_name(f.sysop_name);
    auto [caller_first, caller_last] = split_name(f.caller_name);
    line(text, f.board_name);
    line(text, sysop_first);
    // For a one-word name the line is left out, not left empty, so the lines after it move up by
    // one. The caller's name below is treated the same way.
    if (f.sysop_name.find(' ') != std::string::npos) line(text, sysop_last);
    line(text, io::format_text("COM%d", f.port));
    line(text, std::string(platform::trim_blanks(rate_text(f.rate_index))) + " BAUD,N,8,1");
    line(text, f.desqview ? " 4 " : " 0 ");
    line(text, caller_first);
    if (f.caller_name.find(' ') != std::string::npos) line(text, caller_last);
    line(text, clean_town(f.town));
    constexpr std::array<std::string_view, 3> kGraphics{"1", "2", "0"};
    line(text, kGraphics[static_cast<std::size_t>(f.graphics)]);
    line(text, io::format_text(" %d ", f.level));
    line(text, std::to_string(f.seconds_left / 60));
    line(text, "0");
    // Upper-cased as a whole, so new lines added above need no care for case. The Ctrl-Z that
    // follows is the end mark of DOS text files.
    text = platform::upper_case(text);
    text += kEndOfFile;
    return text;
}

DropFacts drop_facts(Node& node) {
    const formats::UserRecord& record = node.user.record;
    DropFacts f;
    f.port = node.call.local_session ? 0 : node.config.modem_port;
    f.rate_index = node.call.rate_index;
    f.node_number = node.config.node_number;
    f.printer_on = node.console.printer_on;
    f.bell_on = node.term.prompt_bell != 0;
    f.caller_name = node.call.caller_name;
    f.town = record.city.text();
    f.level = node.call.caller_level;
    f.seconds_left = io::check_time_limit(node);
    std::int64_t now = node.clock.local_seconds();
    // The maximum guards against a clock set back during the call: a start at 1000 and a now of
    // 900 add 0, not -100.
    f.seconds_used_today = node.limits.seconds_used_earlier + std::max<std::int64_t>(0, now - node.call.call_start);
    f.last_call_text = node.session.last_call_text;
    // plain_characters is tested first and wins over ansi_on when both are set.
    f.graphics = node.term.plain_characters ? Graphics::Restricted
                 : node.term.ansi_on        ? Graphics::Ansi
                                            : Graphics::Plain;
    f.screen_length = node.term.screen_length;
    f.expert = record.expert != 0;
    for (int conference = 1; conference <= formats::UserRecord::kConferences; ++conference) {
        // The numbers are joined without a separator: a member of 1, 3 and 5 gets "135".
        if (record.member_of(conference)) f.conferences += std::to_string(conference);
    }
    f.record_number = node.call.record_number;
    f.uploads = record.uploads;
    f.downloads = record.downloads;
    f.config_file_name = node.run.config_file_name;
    f.own_net = node.config.own_net;
    f.own_node = node.config.own_node;
    f.board_name = node.config.board_name;
    f.sysop_name = node.config.sysop_name;
    f.desqview = node.run.multitasker == core::Multitasker::DesqView;
    return f;
}

std::string door_file_path(Node& node) { return node_file(node, "DOOR%02d.SYS"); }
std::string door_info_path(Node& node) { return node_file(node, "ZQINFO%02d.INF"); }

bool write_drop_files(Node& node, io::CallerDialogue& dialogue) {
    // Gathered once for both files, so they agree on the time left.
    DropFacts facts = drop_facts(node);
    if (!write_file(node, door_file_path(node), door_sys_text(facts))) {
        dialogue.put_line("Unable to Build DOOR.SYS File-Abort");
        return false;
    }
    if (!write_file(node, door_info_path(node), zqinfo_text(facts))) {
        dialogue.put_line("Unable to Build ZQINFO.INF File-Abort");
        // The first file is complete by now and has to go too, or it would stand for a door that
        // was not opened.
        delete_drop_files(node);
        return false;
    }
    return true;
}

void delete_drop_files(Node& node) {
    std::error_code ignored;
    // A file that is not there is no error for remove, so this may be called twice or before
    // anything was written.
    std::filesystem::remove(door_file_path(node), ignored);
    std::filesystem::remove(door_info_path(node), ignored);
}

}  // namespace zq::doors
