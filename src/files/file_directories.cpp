/*
 * Runs the prompt at which a caller picks a directory file, a page of one, a door or a download.
 * The typed text is parsed into a selection, and a loop then either deals with it at once and asks
 * again, or leaves the switch to show a file. The directory number and page outlive a round, so a
 * page letter applies to the number chosen before it. A choice that shows nothing ends in the
 * listing of recent uploads.
 */
#include "files/file_directories.h"

#include "doors/drop_files.h"
#include "doors/run_door.h"

#include <cstdio>
#include <string>

#include "node/node.h"
#include "files/area_paths.h"
#include "files/directory_text.h"
#include "files/download_dialogue.h"
#include "files/file_listings.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "platform/dos_path.h"

namespace zq::files {
namespace {

// Numbers 1 to 99 select directories and 100 to 150 doors; a larger number is asked for again.
constexpr int kLargestSelection = 150;
constexpr int kFirstDoorSelection = 100;
// One conference entry is 38 characters wide, so the first leaves the column at 38 and the second
// takes it to 76, past this limit: two entries to a line.
constexpr std::size_t kConferenceLineEnd = 60;

// Shows a directory file with its column colours; false when it is not there.
bool show_directory_file(Node& node, std::string_view name) {
    std::string dos_name = node.config.text_path + std::string(name);
    std::filesystem::path folder = node.paths.to_host(node.config.text_path);
    // The ANSI twin alone is enough, but only for a caller with ANSI on; for others the plain file
    // must exist.
    bool present = platform::find_case_insensitive(folder, name).has_value() ||
                   (node.term.ansi_on && platform::find_case_insensitive(folder, ansi_twin_name(name)).has_value());
    if (!present) return false;
    // The flag belongs to the node's terminal, so the old value is put back for whatever is shown
    // next.
    bool saved = node.term.listing_colour;
    node.term.listing_colour = true;
    io::display_file(node, dos_name);
    node.term.listing_colour = saved;
    return true;
}

void show_directory_menu(Node& node) { (void)show_directory_file(node, "DIR0"); }

// The conferences' directory files of this number that the caller may see, or the plain file
// when no conference uses the number. True when something was shown.
bool show_directory(Node& node, io::CallerDialogue& dialogue, int number, char page) {
    std::string name = directory_file_name(number, page);
    bool used = false;
    bool shown = false;
    for (int conference = 1; conference <= static_cast<int>(core::kConferenceCount); ++conference) {
        if (node.config.conference_directory[static_cast<std::size_t>(conference - 1)] != number) continue;
        // Set before the membership test: a number used by a conference must not reach the
        // plain-file fallback below just because the caller is no member.
        used = true;
        // Several conferences may share a number; the test of shown keeps the file from appearing
        // twice.
        if (node.user.record.member_of(conference) && !shown) shown = show_directory_file(node, name);
    }
    if (!used) shown = show_directory_file(node, name);
    // Only a missing page gets this message. It returns true so that the prompt loop does not go
    // on to list uploads; a missing first page, or a directory closed to the caller, returns false
    // and does lead there.
    if (!shown && page != '\0' && (!used || directory_visible(node, number))) {
        dialogue.put_line("Directory Area Not Found - Press Enter");
        dialogue.wait_for_enter();
        return true;
    }
    return shown;
}

}  // namespace

DirectorySelection parse_directory_selection(std::string_view typed) {
    DirectorySelection selection;
    if (typed.empty()) return {DirectorySelection::Kind::Leave};
    if (typed == "?") return {DirectorySelection::Kind::Menu};
    if (typed.size() == 1) {
        // Clearing bit 0x20 folds lower case to upper, 'x' (0x78) to 'X' (0x58). A digit becomes a
        // control code here, matches neither test and is read from the untouched text below.
        char letter = static_cast<char>(typed[0] & ~0x20);
        if (letter == 'X') return {DirectorySelection::Kind::Download};
        if (is_page_letter(letter) && letter != 'Z') return {DirectorySelection::Kind::Page, 0, letter};
    }
    int number = 0;
    for (char c : typed) {
        if (c < '0' || c > '9') return selection;
        number = number * 10 + (c - '0');
    }
    if (number > kLargestSelection) return selection;
    if (number == 0) return {DirectorySelection::Kind::Leave};
    if (number >= kFirstDoorSelection) return {DirectorySelection::Kind::Door, number};
    return {DirectorySelection::Kind::Directory, number};
}

void file_directories(Node& node, io::CallerDialogue& dialogue) {
    dialogue.clear_screen();
    dialogue.set_colour(io::kColourFile);
    std::size_t column = 0;
    for (int conference = 1; conference <= node.config.conference_count; ++conference) {
        int directory = node.config.conference_directory[static_cast<std::size_t>(conference - 1)];
        if (directory == 0 || !node.user.record.member_of(conference)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "      Conference %d Directory: %2d      ", conference, directory);
        dialogue.put_text(text);
        column += std::string_view(text).size();
        if (column > kConferenceLineEnd) {
            dialogue.new_line();
            column = 0;
        }
    }
    dialogue.new_line();
    show_directory_menu(node);

    int number = 0;
    char shown_page = '\0';
    bool menu_next = false;
    while (dialogue.connected()) {
        dialogue.start_listing();
        dialogue.set_colour(io::kColourFile);
        dialogue.new_line();
        DirectorySelection selection = parse_directory_selection(
            dialogue.ask("Select Dir to View ([?] to List, [X] to Download, [Enter] to Quit): ", 3, io::Echo::Text));
        // After "?" has gone back from a page to the first page, the next answer opens the menu
        // whatever it was, unless it downloads or leaves. From page B of directory 5, "?" shows
        // directory 5 again, and a following "7" shows DIR0 instead of directory 7.
        if (menu_next && selection.kind != DirectorySelection::Kind::Download &&
            selection.kind != DirectorySelection::Kind::Leave) {
            selection = {DirectorySelection::Kind::Menu};
        }
        menu_next = false;
        switch (selection.kind) {
            // Here continue goes to the next round of the while loop, while break leaves the
            // switch and reaches show_directory.
            case DirectorySelection::Kind::Again: continue;
            case DirectorySelection::Kind::Leave: return;
            case DirectorySelection::Kind::Download: download_file(node, dialogue); return;
            case DirectorySelection::Kind::Menu:
                if (shown_page != '\0' && number != 0) {
                    // Back to the first page of the directory before the menu.
                    (void)show_directory(node, dialogue, number, '\0');
                    shown_page = '\0';
                    menu_next = true;
                } else {
                    show_directory_menu(node);
                }
                continue;
            case DirectorySelection::Kind::Door:
                (void)doors::run_door(node, dialogue, std::to_string(selection.number));
                doors::delete_drop_files(node);
                continue;
            case DirectorySelection::Kind::Directory: number = selection.number; shown_page = '\0'; break;
            case DirectorySelection::Kind::Page: shown_page = selection.page; break;
        }
        // The number is still 0 when a page letter comes before a directory was chosen.
        if (number == 0 || !show_directory(node, dialogue, number, shown_page)) uploads_listing(node, dialogue, "");
    }
}

}  // namespace zq::files
