/*
 * Finds files by mask in the areas a caller may see, showing them or remembering the last match.
 * search_areas resets the results and calls search_area for the areas in turn, which reads the
 * area's database or walks its folders. Both ways hand their matches to consider, which counts,
 * stores and perhaps shows them. The running total, the abort flag and the output column are
 * members shared by these steps, so the mask and options must be set before search_areas is
 * called.
 */
#include "files/file_search.h"

#include <cstdio>
#include <system_error>

#include "files/area_paths.h"
#include "files/area_walk.h"
#include "files/file_database.h"
#include "files/match_list.h"
#include "files/name_mask.h"
#include "io/caller_output.h"
#include "node/access.h"
#include "node/node.h"

namespace zq::files {
namespace {

constexpr int kSecondColumn = 61;    // a file shown from here on ends the line instead
// "Searching Drive " takes 16 columns, so a label longer than 10 characters passes this limit and
// gets an extra blank line.
constexpr int kSearchLabelColumn = 26;

struct DosStamp {
    int year, month, day, hour, minute;
};

// Unpacks the DOS bit fields; the year counts from 1980. The low five bits of the time, the
// seconds, are dropped, which makes comparisons exact to the minute. Date 6190 gives year 12,
// month 1, day 14.
DosStamp stamp_of(std::uint16_t date, std::uint16_t time) {
    return {date >> 9, (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F};
}

}  // namespace

bool FileSearch::mask_is_unsafe(std::string_view mask) {
    for (char c : mask) {
        // Where char is signed, letters above 0x7F would be negative and count as control
        // characters without this cast.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '/' || c == ':') return true;
    }
    return false;
}

bool FileSearch::newer_than_reference(std::uint16_t date, std::uint16_t time) const {
    if (!compare_dates) return true;
    DosStamp file = stamp_of(date, time);
    DosStamp since = stamp_of(reference.date, reference.time);
    const int file_fields[] = {file.year, file.month, file.day, file.hour, file.minute};
    const int since_fields[] = {since.year, since.month, since.day, since.hour, since.minute};
    for (int i = 0; i < 5; ++i) {
        // The first differing field, from the year down, decides. Against 14 January 1992, 00:00,
        // a file of 00:00:40 that day has equal fields and is not newer, one of 00:01 is.
        if (file_fields[i] != since_fields[i]) return file_fields[i] > since_fields[i];
    }
    return false;
}

// Once set, the flag stays until the next search_areas, so each level of a nested walk sees the
// stop. The caller's stop counts only when files are being shown.
bool FileSearch::stopped() {
    if (!dialogue_.connected()) aborted_ = true;
    if ((mode_ & kSearchShow) && dialogue_.output_stopped()) aborted_ = true;
    return aborted_;
}

void FileSearch::put(std::string_view text) {
    dialogue_.put_text(text);
    // The column is right only if text goes through put and line ends through end_line; a direct
    // call to the dialogue would upset the row layout.
    column_ += static_cast<int>(text.size());
}

void FileSearch::end_line() {
    dialogue_.new_line();
    column_ = 0;
}

int FileSearch::search_areas(std::string_view start_path, unsigned mode) {
    mode_ = mode;
    progress_ = false;
    total_ = 0;
    shown_ = 0;
    aborted_ = false;
    found_.reset();
    if (mask.find('\\') != std::string::npos || mask_is_unsafe(mask)) {
        // The mask would name something outside the areas: nothing can match it.
        dialogue_.put_line("Error Request-Do Not Include Backslashes");
        return 0;
    }
    if (mask.empty()) {
        dialogue_.put_line("Error in search mask-abort");
        return 0;
    }
    const core::BbsConfig& config = node_.config;
    if (mode & kSearchAllAreas) {
        for (int conference = 1; conference <= config.conference_count; ++conference) {
            const std::string& path = config.conference_path[static_cast<std::size_t>(conference - 1)];
            if (!node_.user.record.member_of(conference) || is_unused_path(path)) continue;
            // The total is updated after each area because search_area reads it to see whether an
            // earlier area had a match.
            total_ += search_area(conference_area_label(conference), path);
        }
        // From here on a search that is no listing puts a dot for each directory; the conference
        // areas get none.
        progress_ = true;
        for (int number = 1; number <= static_cast<int>(core::kDownloadPathCount); ++number) {
            total_ += search_area(download_area_label(number), config.download_path[static_cast<std::size_t>(number - 1)]);
        }
    }
    if ((mode & kSearchOnePath) && !start_path.empty()) {
        progress_ = true;
        dialogue_.set_colour(io::kColourFile);
        put("Searching");
        if (listing) end_line();
        // If the path fails the check, the text as given serves as the directory name; the walk
        // itself uses the host path.
        auto directory = checked_dos_directory(start_path);
        total_ += walk(directory.value_or(std::string(start_path)), node_.paths.to_host(start_path));
        if (column_ != 0) end_line();
    }
    return total_;
}

int FileSearch::search_area(std::string_view label, std::string_view path) {
    // Without kSearchList the first area with matches is the last one searched. If it gives 2, the
    // later ones return 0 before printing a heading and the total stays 2.
    if ((total_ > 0 && !(mode_ & kSearchList)) || is_unused_path(path) || !dialogue_.connected()) return 0;
    dialogue_.set_colour(io::kColourFile);
    put("Searching Drive ");
    put(label);
    if (listing) {
        bool wide = column_ > kSearchLabelColumn;
        end_line();
        if (wide) end_line();
    }
    std::filesystem::path database = node_.paths.to_host(node_.config.bbs_path, database_file_name(label));
    std::error_code error;
    int count = 0;
    // An existing database replaces the walk, even when it then cannot be opened and yields 0. The
    // error argument keeps a failed check from throwing; it counts as no database.
    if (std::filesystem::is_regular_file(database, error)) {
        count = list_database(database);
    } else {
        auto directory = checked_dos_directory(path);
        count = walk(directory.value_or(std::string(path)), node_.paths.to_host(path));
    }
    if (column_ != 0) end_line();
    return count;
}

void FileSearch::consider(const std::string& directory, const std::filesystem::path& host_path,
                          std::string_view name, const formats::FileRecord& record, int& count) {
    // Skipped before counting, so that a search without kSearchList goes on past a hidden file.
    if (hide_private_files && record.hidden()) return;
    ++count;
    found_ = FoundFile{directory, std::string(name), host_path, record};
    if ((mode_ & kSearchShow) && (mode_ & kSearchList) && !stopped() && newer_than_reference(record.date, record.time)) {
        // The file has been counted and stored by now, so a listing may report matches while
        // showing none.
        if (record.hidden() && node_.call.caller_level < kSysopLevel) return;
        show(name, record);
    }
}

int FileSearch::list_database(const std::filesystem::path& database) {
    auto reader = DatabaseReader::open(database);
    if (!reader) return 0;
    DatabaseScan scan(std::move(*reader));
    int count = 0;
    std::optional<std::filesystem::path> folder;
    std::string directory;
    while (auto item = scan.next()) {
        if (stopped()) break;
        if (item->is_directory) {
            directory = item->directory;
            folder = host_directory(node_.paths, directory);
            if (!listing && progress_) put(".");
            continue;
        }
        // File records belong to the directory record before them; they are skipped while there is
        // no host folder for it.
        if (!folder || !match_mask(item->name, mask)) continue;
        consider(directory, *folder / item->name, item->name, item->file, count);
    }
    return count;
}

int FileSearch::walk(const std::string& dos_directory, const std::filesystem::path& folder) {
    // Looked up once and kept, since the recursion below comes through here for each folder.
    if (link_roots_.empty()) link_roots_ = drive_link_roots(node_.host);
    auto listed = walk_directory(folder, link_roots_);
    if (!listed || !dialogue_.connected()) return 0;
    if (!listing && progress_) put(".");
    int count = 0;
    for (const WalkedFile& file : listed->files) {
        if (!match_dos_wildcard(file.name, mask)) continue;
        consider(dos_directory, file.host_path, file.name, file.record, count);
    }
    for (const WalkedSubdirectory& subdirectory : listed->subdirectories) {
        // Files of this level come first. Without kSearchList a match here, or in one
        // subdirectory, keeps the remaining subdirectories from being entered.
        if ((!(mode_ & kSearchList) && count > 0) || stopped()) break;
        std::string below = dos_directory;
        // Adds the separator only where it is missing: C:\FILES and GAMES give C:\FILES\GAMES\.
        if (below.empty() || below.back() != '\\') below += '\\';
        below += subdirectory.name + "\\";
        count += walk(below, subdirectory.host_path);
    }
    return count;
}

void FileSearch::show(std::string_view name, const formats::FileRecord& record) {
    std::string padded(name);
    // Fifteen columns leave at least three blanks after an 8.3 name; the match list receives the
    // padded form too.
    padded.resize(15, ' ');
    if (match_list != nullptr) (void)match_list->add(padded);
    if (!dialogue_.connected()) return;
    ++shown_;
    dialogue_.set_colour(io::kColourListing1);
    put(padded);
    dialogue_.set_colour(io::kColourListing2);
    char size[24];
    std::snprintf(size, sizeof size, "%7ld Bytes", static_cast<long>(record.size));
    put(size);
    dialogue_.set_colour(io::kColourListing3);
    put(record.hidden() ? " PVT" : "    ");
    // A file takes 15 + 13 + 4 = 32 columns. The first ends at 32 and gets a blank, the second
    // ends at 65 and closes the line, so two fit in a row.
    if (column_ < kSecondColumn) put(" ");
    else end_line();
}

}  // namespace zq::files
