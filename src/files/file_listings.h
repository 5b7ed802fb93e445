#pragma once
// The caller's listings of the file section: the recent uploads, the keyword search through the
// upload descriptions and the directory files, the new-files search (by date, or by name mask)
// with its detailed pass, all spoken through the caller dialogue.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::files {

// A directory file numbered like a conference's directory is only for members of one of the
// conferences that use that number; every other number is for everybody.
bool directory_visible(Node& node, int number);

// The waiting uploads of UPLOADS.DSC; with a keyword only those whose name, uploader or a
// description line holds it; with match names only those named (whole names).
void uploads_listing(Node& node, io::CallerDialogue& dialogue, std::string_view keyword,
                     const std::vector<std::string>* match_names = nullptr);

// Main menu &.
void keyword_search(Node& node, io::CallerDialogue& dialogue);
// Main menu L (all_dates false, the caller gives a date) and the search behind W (all_dates true,
// with mask set).
void new_files_search(Node& node, io::CallerDialogue& dialogue, bool all_dates, std::string mask = "*.*");
// Main menu W.
void mask_search(Node& node, io::CallerDialogue& dialogue);

// The date a new-files search starts from, from the caller's MMDDYY answer: the start of that day,
// or nullopt for an answer that is no date (the search then starts from the last call).
struct SearchDate {
    int year, month, day;
};
std::optional<SearchDate> parse_search_date(std::string_view mmddyy);

}  // namespace zq::files
