/*
 * Shows numbered bulletins to a caller and tells which have changed since the last call.
 * bulletin_menu() lists the new ones, shows the menu text, then asks for a code and displays the
 * file it names until the caller quits or the connection ends. list_new_bulletins() finds files
 * through find_bulletin(), judges them with is_new_since_last_call() and lets NewList wrap the
 * output.
 */
#include "bulletins/bulletins.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/ask.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/display_file.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/share_file.h"
#include "platform/text.h"

namespace zq::bulletins {
namespace {

constexpr int kLastBulletin = 99;
constexpr int kListColumnLimit = 70;
constexpr std::size_t kAnswerLength = 4;

// Year, month, day, hour and minute of a packed time, as one comparable number.
std::uint32_t to_the_minute(platform::DosDateTime packed) {
    // The low five bits of the time hold the seconds, so >> 5 leaves 11 bits of hour and minute,
    // and the date goes above them. 10:15 gives 10 * 64 + 15 = 655, whatever the seconds.
    return static_cast<std::uint32_t>(packed.date) << 11 | static_cast<std::uint32_t>(packed.time >> 5);
}

// The first entry of the text directory (sorted by name) whose name begins with `stem` and
// has no extension, or any extension for an ANSI caller. `exact` asks for stem itself.
std::optional<std::string> find_bulletin(Node& node, const std::string& stem, bool exact) {
    std::filesystem::path folder = node.paths.to_host(io::current_text_directory(node));
    std::error_code error;
    std::vector<std::string> names;
    // A folder that can't be opened gives no entries and so no bulletin. Without exact, BULL001A
    // also answers for BULL001.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = platform::upper_case(entry.path().filename().string());
        std::size_t dot = name.find('.');
        std::string base = name.substr(0, dot);
        if (dot != std::string::npos && !node.term.ansi_on) continue;
        if (exact ? base != stem : !base.starts_with(stem)) continue;
        names.push_back(entry.path().filename().string());
    }
    if (names.empty()) return std::nullopt;
    // A name without an extension sorts before the same name with one, so the plain file wins when
    // both are present.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return platform::upper_case(a) < platform::upper_case(b); });
    return names.front();
}

// Prints the new items of the list, keeping track of the column.
struct NewList {
    Node& node;
    bool first = true;
    int column = 0;

    void add(const std::string& item) {
        // The heading counts towards the column. With it the first number takes 57 places and each
        // further one 6, so 57, 63, 69, 75 breaks the line after the fourth.
        std::string text = first ? "The Following Bulletins or Areas are New or Changed:  " + item + " " : "   " + item + " ";
        first = false;
        io::put_text(node, text);
        column += static_cast<int>(text.size());
        if (column > kListColumnLimit) {
            io::new_line(node);
            column = 0;
        }
    }
};

void show_menu(Node& node) {
    io::set_colour(node, io::kColourBulletin);
    std::string menu = io::current_text_directory(node) + "BULL000";
    if (!io::text_file_exists(node, menu)) return;
    // Starting far below zero keeps the menu from reaching a page pause; the count is put back to
    // 0 afterwards.
    node.term.page_line_count = -30000;
    io::display_file(node, menu);
    node.term.page_line_count = 0;
}

}  // namespace

int is_new_since_last_call(Node& node, std::string_view dos_path) {
    std::filesystem::path path = node.paths.to_host(dos_path);
    auto file = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!file) return -1;
    struct stat info {};
    bool stamped = ::fstat(file->fd(), &info) == 0;
    file->close();
    // Asked after the open, so that a missing file gives -1 for a new caller too.
    if (node.call.caller_level == kNewCallerLevel) return 1;
    if (!stamped) return 0;
    platform::DosDateTime changed = platform::pack_dos_datetime(platform::to_local_seconds(info.st_mtime));
    platform::DosDateTime last_call = platform::pack_dos_datetime(node.user.previous_call);
    return to_the_minute(changed) > to_the_minute(last_call) ? 1 : 0;
}

void list_new_bulletins(Node& node) {
    std::string directory = io::current_text_directory(node);
    NewList list{node};
    for (int number = 1; number <= kLastBulletin; ++number) {
        std::string stem = io::format_text("BULL%03d", number);
        auto bulletin = find_bulletin(node, stem, false);
        // The first gap ends the list: with BULL001, BULL002 and BULL004 present, 4 isn't looked
        // for.
        if (!bulletin) break;
        // For a level-1 caller each file that opens counts as new, so the level test keeps the
        // list empty for them.
        if (is_new_since_last_call(node, directory + *bulletin) == 1 && node.call.caller_level > kNewCallerLevel)
            list.add(io::format_text("%2d", number));
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            auto page = find_bulletin(node, stem + letter, true);
            if (!page) break;
            if (is_new_since_last_call(node, directory + *page) == 1 && node.call.caller_level > kNewCallerLevel)
                list.add(io::format_text("%2d%c", number, letter));
        }
    }
    io::new_line(node);
}

void bulletin_menu(Node& node) {
    if (node.term.ansi_on) io::clear_screen(node);
    list_new_bulletins(node);
    show_menu(node);
    int remembered = 0;
    while (io::caller_connected(node)) {
        io::set_colour(node, io::kColourBulletin);
        std::string answer =
            platform::upper_case(io::ask(node, "Which Bulletin (Depress [Enter] to Quit, '?' to Relist) ? ", kAnswerLength, io::Echo::Text));
        if (!io::caller_connected(node)) return;
        int number = 0;
        // Leading digits give the number and a last letter the page: "12B" is BULL012B. A bare "C"
        // after it takes the remembered 12 and asks for BULL012C.
        for (std::size_t i = 0; i < answer.size() && std::isdigit(static_cast<unsigned char>(answer[i])); ++i)
            number = number * 10 + (answer[i] - '0');
        char letter = !answer.empty() && answer.back() >= 'A' && answer.back() <= 'Z' ? answer.back() : 0;
        if (number != 0) remembered = number;
        // The code is one character; numbers beyond the last bulletin share the last one's, so
        // what a caller types never puts a control character into the log.
        if (!answer.empty())
            io::comlog_write(node, static_cast<char>('0' + std::min(number, kLastBulletin)), "BLTN");
        if (node.term.ansi_on) io::clear_screen(node);
        if (answer == "?") {
            remembered = 0;
            list_new_bulletins(node);
            show_menu(node);
            continue;
        }
        // An empty answer, or one such as "0" with neither number nor letter, leaves the menu.
        if (number == 0 && letter == 0) return;
        std::string name = io::format_text("BULL%03d", number != 0 ? number : remembered);
        if (letter != 0) name += letter;
        // Each bulletin pauses by its own screenfuls, whatever the menu or a "C" before it did.
        node.term.page_line_count = 0;
        io::display_file(node, io::current_text_directory(node) + name);
    }
}

}  // namespace zq::bulletins
