/*
 * Produces the file section's listings from three sources: the upload records in UPLOADS.DSC, the
 * text directory files, and the file areas through FileSearch. The keyword search runs one test
 * over the uploads and then over the directory entries. The new-files search first lets FileSearch
 * show names and collect them in a match list, then can use that list to pick the detailed
 * descriptions from the other two sources. Scans check the connection and the caller's stop
 * between entries, and access rules are applied before something is shown.
 */
#include "files/file_listings.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cctype>
#include <cstdio>
#include <optional>

#include "files/area_paths.h"
#include "files/directory_scan.h"
#include "files/directory_text.h"
#include "files/file_search.h"
#include "files/match_list.h"
#include "files/name_mask.h"
#include "formats/upload_description.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/share_file.h"
#include "platform/text.h"

namespace zq::files {
namespace {

constexpr int kMaxListedConference = 6;   // conference numbers above this are never listed
constexpr int kLastDirectoryNumber = 99;
// Lines up the further lines of an upload under the word Uploaded: 3 + 12 columns for the name, 3
// + 3 + 1 for the size and 3 blanks make 25.
constexpr std::string_view kIndent = "                         ";
// Must stay in calendar order, because month_number takes the position plus one as the month.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void show_entry_lines(io::CallerDialogue& dialogue, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) {
        ColumnParts parts = column_parts(line);
        dialogue.set_colour(io::kColourListing1);
        dialogue.put_text(parts.first);
        dialogue.set_colour(io::kColourListing2);
        dialogue.put_text(parts.second);
        dialogue.set_colour(io::kColourListing3);
        // The last part ends the line through the paged call, so long entries count towards the
        // caller's page; the blank line after the loop separates entries.
        dialogue.put_line_paged(parts.rest);
    }
    dialogue.put_line_paged("");
}

// Every directory file the caller may see, in order: DIR0 to DIR99, each with its pages.
template <typename Visit>
void for_each_directory_file(Node& node, Visit visit) {
    std::filesystem::path folder = node.paths.to_host(node.config.text_path);
    for (int number = 0; number <= kLastDirectoryNumber; ++number) {
        char page = '\0';
        // The file without a letter comes first, then its lettered pages, until next_page_letter
        // has none left.
        do {
            auto path = platform::find_case_insensitive(folder, directory_file_name(number, page));
            // The first missing file ends this number: without DIR5 its pages are not looked for,
            // and pages after a gap are not reached.
            if (!path) break;
            // A directory the caller may not see is passed over without calling visit. A false
            // from visit ends the whole walk, not just this number.
            if (directory_visible(node, number) && !visit(*path, number, page)) return;
            page = next_page_letter(page);
        } while (page != '\0');
    }
}

// Scans the directory files, showing the entries that the test picks.
void scan_directories(Node& node, io::CallerDialogue& dialogue,
                      const std::function<bool(std::span<const std::string_view>)>& picks) {
    for_each_directory_file(node, [&](const std::filesystem::path& path, int number, char page) {
        // Tested before the heading, so that a stopped listing does not go on naming directories.
        if (!dialogue.connected() || dialogue.output_stopped()) return false;
        dialogue.set_colour(io::kColourMenu);
        dialogue.put_line(page == '\0' ? io::format_text("Searching Directory %d", number)
                                       : io::format_text("Searching Directory %d%c", number, page));
        dialogue.set_colour(io::kColourFile);
        scan_directory_entries(path, [&](std::span<const std::string_view> lines) {
            if (!dialogue.connected() || dialogue.output_stopped()) return false;
            if (picks(lines)) show_entry_lines(dialogue, lines);
            return true;
        });
        // The false inside the entry scan ends only that file; this result carries the stop on to
        // for_each_directory_file.
        return dialogue.connected() && !dialogue.output_stopped();
    });
    dialogue.new_line();
}

// Gives the first word without its surrounding blanks, as a view into the line, so it lives no
// longer than the line's text. "  GAME.ZIP  12K" gives "GAME.ZIP", a blank line gives an empty
// view, and a line of one word gives that word, since substr accepts npos as its length.
std::string_view leading_word(std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    line.remove_prefix(start);
    return line.substr(0, line.find_first_of(" \t"));
}

// Decides whether this caller may see an upload record. A size or conference that fails its check
// hides the record, and the conference is compared with the limit before it is used for member_of.
// Private files need sysop level and a named uploader; conference 0 is open to everybody.
bool record_listed(Node& node, const formats::UploadDescription& record) {
    auto size = record.checked_size();
    auto conference = record.checked_conference();
    if (!size || !conference || *conference > kMaxListedConference) return false;
    if (record.is_private() && (node.call.caller_level < kSysopLevel || record.uploader.text().empty())) return false;
    return *conference == 0 || node.user.record.member_of(*conference);
}

bool record_matches(const formats::UploadDescription& record, std::string_view keyword) {
    if (contains_keyword(record.name.text(), keyword) || contains_keyword(record.uploader.text(), keyword)) return true;
    for (std::string_view line : record.description()) {
        if (contains_keyword(line, keyword)) return true;
    }
    return false;
}

void show_upload(Node& node, io::CallerDialogue& dialogue, const formats::UploadDescription& record) {
    std::string name(record.name.text());
    dialogue.set_colour(io::kColourListing1);
    // The precision cuts a longer name at 12 characters and the width pads a shorter one, which
    // keeps the columns in place.
    dialogue.put_text(io::format_text("   %-12.12s", name.c_str()));
    dialogue.set_colour(io::kColourListing2);
    // Whole kilobytes, rounded down: 2047 bytes show as 1K and 1023 as 0K.
    dialogue.put_text(io::format_text("   %3dK", static_cast<int>(record.size / 1024)));
    dialogue.set_colour(io::kColourListing3);
    dialogue.put_line_paged("   Uploaded " + std::string(record.date.text()));
    if (record.is_private()) dialogue.put_line_paged(std::string(kIndent) + "THIS IS A PRIVATE FILE.");
    if (record.conference != 0)
        dialogue.put_line_paged(std::string(kIndent) + io::format_text("File for Conference %d", record.conference));
    for (std::string_view line : record.description()) dialogue.put_line_paged(std::string(kIndent) + std::string(line));
    std::string uploader(record.uploader.text());
    if (!is_sysop_name(node.config, uploader))
        dialogue.put_line_paged(std::string(kIndent) + "Uploaded by " + uploader);
    dialogue.put_line_paged("");
    dialogue.set_colour(io::kColourFile);
}

int month_number(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        // Case is ignored, and an unknown name gives 0, which reference_of can still pack.
        if (platform::equal_ignoring_case(kMonths[i], name)) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Reads the digits within a field and skips other characters, so a blank-padded day " 5" gives 5.
// A field beyond the end of the text gives 0; the test is needed because substr throws when its
// start lies past the end.
int number_at(std::string_view text, std::size_t at, std::size_t width) {
    int value = 0;
    if (at >= text.size()) return 0;
    for (char c : text.substr(at, width)) {
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    }
    return value;
}

// The start of the day of a 24-character date text, as the search's reference.
SearchDate date_of_text(std::string_view text) {
    // "Tue Jan 14 10:22:33 1992" has the month at 4, the day at 8 and the year at 20, giving 1992,
    // 1, 14. A text too short for a field leaves that field 0.
    return {number_at(text, 20, 4), month_number(text.size() >= 7 ? text.substr(4, 3) : ""), number_at(text, 8, 2)};
}

// Packs a date in the DOS layout: years since 1980 from bit 9, month from bit 5, day in the low
// five bits. 14 January 1992 becomes 12 * 512 + 1 * 32 + 14 = 6190. The clamps keep an odd value
// from spilling into the neighbouring field, and time 0 means midnight.
platform::DosDateTime reference_of(const SearchDate& date) {
    int year = std::clamp(date.year - 1980, 0, 127);
    return {static_cast<std::uint16_t>((year << 9) | (std::clamp(date.month, 0, 15) << 5) | std::clamp(date.day, 0, 31)), 0};
}

}  // namespace

bool directory_visible(Node& node, int number) {
    // Directory 0 is the menu of directories, and a conference without a directory has 0.
    if (number == 0) return true;
    bool used = false;
    for (int conference = 1; conference <= static_cast<int>(core::kConferenceCount); ++conference) {
        if (node.config.conference_directory[static_cast<std::size_t>(conference - 1)] != number) continue;
        // Membership in one of the conferences sharing the number is enough, so the loop must run
        // on after a failed test.
        if (node.user.record.member_of(conference)) return true;
        used = true;
    }
    return !used;
}

std::optional<SearchDate> parse_search_date(std::string_view mmddyy) {
    if (mmddyy.size() != 6) return std::nullopt;
    // number_at would skip over other characters, so they have to be refused here first.
    for (char c : mmddyy) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int month = number_at(mmddyy, 0, 2);
    int day = number_at(mmddyy, 2, 2);
    int year = number_at(mmddyy, 4, 2);
    // The day is held against 31 in every month. 023192 therefore passes, and as FileSearch
    // compares field by field it acts as the end of February.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // Two-digit years turn over at 80, the first DOS year: 80 becomes 1980 and 79 becomes 2079.
    return SearchDate{year < 80 ? 2000 + year : 1900 + year, month, day};
}

void uploads_listing(Node& node, io::CallerDialogue& dialogue, std::string_view keyword,
                     const std::vector<std::string>* match_names) {
    // With match names this is the second pass of new_files_search, which has started the listing
    // itself.
    if (match_names == nullptr) dialogue.start_listing();
    if (!node.config.new_uploads_public && node.call.caller_level != kSysopLevel) {
        dialogue.put_line("New Uploads are not Public on this BBS");
        return;
    }
    if (keyword.empty() && caller_is_sysop(node)) node.stats.listed_uploads = true;
    if (keyword.empty() && match_names == nullptr) {
        dialogue.put_line("             Recently Uploaded Files. THESE FILES ARE UNTESTED");
        dialogue.put_line("             NOTE: IT IS ILLEGAL TO UPLOAD COMMERCIAL PROGRAMS");
        dialogue.new_line();
    }
    // Opening without denying others lets other nodes use the file meanwhile, and a missing file
    // is not created but reported below as no files.
    auto file = platform::share_open(node.paths.to_host(node.config.bbs_path, "UPLOADS.DSC"),
                                     {platform::Access::ReadWrite, platform::Share::DenyNone, platform::Create::No});
    if (!file) {
        dialogue.put_line(file.error() == platform::kDosAccessDenied
                              ? "The Upload Area is Locked by Another Caller-Please Try Again Later"
                              : "No Files Found");
        return;
    }
    std::array<std::uint8_t, formats::UploadDescription::kSize> bytes;
    while (dialogue.connected() && !dialogue.output_stopped()) {
        bytes.fill(0);
        auto got = file->read(bytes);
        // A read error, the end of the file or an incomplete last record ends the listing.
        if (!got || *got < bytes.size()) break;
        auto record = formats::UploadDescription::decode(bytes);
        // Access comes before both filters, so neither a keyword nor a match name can bring up a
        // record the caller may not see.
        if (!record_listed(node, record)) continue;
        if (match_names != nullptr && !match_list_holds(*match_names, record.name.text())) continue;
        if (!keyword.empty() && !record_matches(record, keyword)) continue;
        show_upload(node, dialogue, record);
    }
}

void keyword_search(Node& node, io::CallerDialogue& dialogue) {
    dialogue.start_listing();
    dialogue.new_line();
    dialogue.put_line("Search for Keyword in File Descriptions.  Enter word or phrase to");
    std::string keyword = platform::upper_case(dialogue.ask("Search for: ", 30, io::Echo::Text));
    if (keyword.empty()) return;
    dialogue.set_colour(io::kColourMenu);
    dialogue.put_line("Searching Upload Directory");
    uploads_listing(node, dialogue, keyword);
    scan_directories(node, dialogue, [&](std::span<const std::string_view> lines) {
        for (std::string_view line : lines) {
            std::size_t start = line.find_first_not_of(" \t");
            // Lines are tested one by one and without their indent, so a phrase broken over two
            // lines is not found, nor one that would need the leading blanks.
            if (start != std::string_view::npos && contains_keyword(line.substr(start), keyword)) return true;
        }
        return false;
    });
}

void new_files_search(Node& node, io::CallerDialogue& dialogue, bool all_dates, std::string mask) {
    // The node number goes into the file name, so that nodes searching at the same time keep
    // separate lists. The list is declared before the search, which holds a pointer to it, and is
    // removed at the end whether or not something was found.
    auto list = MatchList::create(node.paths.to_host(node.config.bbs_path, match_list_name(node.config.node_number)));
    if (!list) {
        dialogue.put_line("File Creation Error-Abort");
        return;
    }
    FileSearch search(node, dialogue);
    search.listing = true;
    search.mask = all_dates ? std::move(mask) : std::string("*.*");
    // This start date is kept when searching by mask. The comparison wants strictly newer files,
    // so one stamped exactly 1 January 1980, 00:00 is not shown.
    SearchDate from{1980, 1, 1};
    if (!all_dates) {
        SearchDate last = date_of_text(node.session.last_call_text);
        std::string day = node.session.last_call_text.size() >= 10 ? node.session.last_call_text.substr(8, 2) : "01";
        // The date text pads a one-digit day with a blank; the prompt shows "05" instead of " 5".
        if (!day.empty() && day[0] == ' ') day[0] = '0';
        dialogue.put_line("Search for New Files. Enter Date to Start Search From (MMDDYY),");
        std::string prompt = io::format_text("(or Depress [Enter] to start search from %02d%s%02d): ", last.month, day.c_str(),
                                    last.year % 100);
        std::string answer;
        // Repeats until the answer is empty or six characters long; a lost connection also ends
        // it.
        do {
            answer = dialogue.ask(prompt, 6, io::Echo::Text);
        } while (dialogue.connected() && !answer.empty() && answer.size() != 6);
        // An empty answer, or six characters that are no date such as 133192, falls back to the
        // day of the last call.
        from = parse_search_date(answer).value_or(last);
        node.user.searched_new_files = true;
    }
    search.reference = reference_of(from);
    search.compare_dates = true;
    search.match_list = &*list;
    if (!all_dates)
        dialogue.put_line(io::format_text("Looking for Files Newer than %02d-%02d-%02d, %02d:%02d...", from.month, from.day,
                                 from.year % 100, 0, 0));
    if (caller_is_sysop(node)) node.stats.listed_uploads = true;

    int found = search.search_areas("", kSearchList | kSearchShow | kSearchAllAreas);
    // The first count is taken before the date filter, the second after it: 40 matching files of
    // which none is newer still give this message.
    if (found == 0 || search.shown() == 0) {
        dialogue.put_line("No Files Found");
    } else {
        dialogue.start_listing();
        if (dialogue.ask_yes_no("End of Listing. Search for Detailed File Descriptions (y/N)? ") == 'Y') {
            auto names = list->read_back();
            // A list that cannot be read back becomes an empty one, and the passes below then have
            // no names to look for.
            std::vector<std::string> listed = names ? std::move(*names) : std::vector<std::string>{};
            if (listed.size() > kMaxMatchNames) listed.resize(kMaxMatchNames);
            dialogue.set_colour(io::kColourMenu);
            dialogue.put_line("Searching Upload Directory");
            uploads_listing(node, dialogue, "", &listed);
            scan_directories(node, dialogue, [&](std::span<const std::string_view> lines) {
                // An entry is picked by the first word of its first line, which is where the file
                // name is expected.
                return match_list_holds(listed, leading_word(lines.front()));
            });
        }
    }
    (void)list->remove();
    dialogue.new_line();
}

// Searches by name over all dates. The mask is made upper case because FileSearch expects it so.
// An empty answer is passed on as well; the search refuses it with its own message and "No Files
// Found" follows.
void mask_search(Node& node, io::CallerDialogue& dialogue) {
    dialogue.set_colour(io::kColourFile);
    std::string mask = platform::upper_case(dialogue.ask("Enter File Search Mask (Wild Cards Allowed): ", 13, io::Echo::Text));
    new_files_search(node, dialogue, true, mask);
}

}  // namespace zq::files
