#pragma once
// The file finder of the file section: every area a caller may see, each read from its file
// database when it has one and walked on disk when it has none. Listings (new files, masks) show
// what it finds; downloads and the upload duplicate check use the file it found last.
//
// Contract:
// - search_areas returns the number of matching files before the visibility and date filters;
//   found() is the last of them. A mask holding a separator, a colon or a character no DOS name
//   has is refused with its message and finds nothing.
// - Database records pass the checks of DatabaseScan (drive letter, 8.3 names); walked entries are
//   what area_walk lets through; so found()->host_path is always inside a configured area.
// - Without kList the search stops at the first area, and at the first directory level, that
//   yields a match.
// - With hide_private_files (downloads of callers below level 10) a hidden file neither counts nor
//   becomes found(): the search goes on. Listings never show it to those callers either.
// - The search stops on the caller's abort (output_stopped) or loss of carrier.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_record.h"
#include "io/caller_dialogue.h"
#include "platform/dos_datetime.h"

namespace zq {
struct Node;
}

namespace zq::files {

class MatchList;

enum SearchMode : unsigned {
    kSearchList = 1,      // every area and every subdirectory, even after a match
    kSearchShow = 2,      // show each visible, new, matching file
    kSearchAllAreas = 4,  // the joined conferences' paths, then download paths 1-6
    kSearchOnePath = 8,   // only the tree of the given path, always walked
};

struct FoundFile {
    std::string directory;            // DOS directory, upper case, ending with "\"
    std::string name;                 // display name, upper case
    std::filesystem::path host_path;  // checked host path of the file
    formats::FileRecord record;       // attribute, time, date, size
};

class FileSearch {
public:
    FileSearch(Node& node, io::CallerDialogue& dialogue) : node_(node), dialogue_(dialogue) {}

    std::string mask;                    // upper case, at most 12 characters
    platform::DosDateTime reference{};   // a file is new when changed after this (to the minute)
    bool compare_dates = false;
    bool listing = false;                // output is a listing: no progress dots
    bool hide_private_files = false;     // hidden files are not found at all
    MatchList* match_list = nullptr;     // names of shown files go here during a new-files search

    int search_areas(std::string_view start_path, unsigned mode);

    const std::optional<FoundFile>& found() const { return found_; }
    int shown() const { return shown_; }
    bool aborted() const { return aborted_; }

    // A file changed after the reference, comparing year, month, day, hour and minute.
    bool newer_than_reference(std::uint16_t date, std::uint16_t time) const;
    // True when mask holds a character that would name something outside the area.
    static bool mask_is_unsafe(std::string_view mask);

private:
    int search_area(std::string_view label, std::string_view path);
    int list_database(const std::filesystem::path& database);
    int walk(const std::string& dos_directory, const std::filesystem::path& folder);
    void consider(const std::string& directory, const std::filesystem::path& host_path, std::string_view name,
                  const formats::FileRecord& record, int& count);
    void show(std::string_view name, const formats::FileRecord& record);
    void put(std::string_view text);
    void end_line();
    bool stopped();

    Node& node_;
    io::CallerDialogue& dialogue_;
    unsigned mode_ = 0;
    bool progress_ = false;
    bool aborted_ = false;
    int total_ = 0;
    int shown_ = 0;
    int column_ = 0;
    std::optional<FoundFile> found_;
    // Where a symbolic link in an area may lead (the board's drive folders); found at the first walk.
    std::vector<std::filesystem::path> link_roots_;
};

}  // namespace zq::files
