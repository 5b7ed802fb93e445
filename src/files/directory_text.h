#pragma once
// The directory text files "DIR<n>[<page>]" (and their ".ANS" twins) that callers read in the file
// section, and the entries in them.
//
// A file is a free header, then the separator: the first ":" in the file ends the header. What
// follows are entries. A line indented by at most four blanks starts an entry; a line that begins
// with five spaces or a tab (or is indented further) continues it; a line of five characters or
// fewer separates entries. Lines end with CR LF; at most 80 characters of a line are read and the
// rest of a longer line is dropped, and a byte 26 ends the text, as DOS text mode has it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zq::files {

constexpr std::size_t kMaxDirectoryLine = 80;
constexpr std::size_t kMaxDirectoryFileBytes = 4 * 1024 * 1024;

// "DIR%d" with the directory number, plus the page letter when there is one.
std::string directory_file_name(int number, char page = '\0');
std::string ansi_twin_name(std::string_view name);
// Page letters are A to Z except X, which the directory prompt keeps for downloads.
bool is_page_letter(char letter);
// The page after letter ('\0' for the first page), or '\0' after Z.
char next_page_letter(char letter);

enum class LineKind { Separator, EntryStart, Continuation };
LineKind classify_line(std::string_view line);
// Width of the leading blank area: a space counts 1, a tab 8.
std::size_t blank_width(std::string_view line);

struct DirectoryEntry {
    std::size_t offset = 0;           // of its first line in the file
    std::vector<std::string> lines;   // head line first, line ends removed

    // True when a line of the entry, after its leading blanks, contains keyword (ignoring case).
    bool contains(std::string_view keyword) const;
    // True when the first word of the head line is name (whole name, ignoring case).
    bool names(std::string_view name) const;
};

struct DirectoryText {
    bool has_separator = false;   // without a ":" a file has no entries and takes no installs
    std::size_t body_offset = 0;  // just after the first ":"
    std::vector<DirectoryEntry> entries;
};

DirectoryText parse_directory_text(std::span<const std::uint8_t> bytes);
// Reads a directory file (read-only, deny none), at most kMaxDirectoryFileBytes of it.
Result<DirectoryText, int> read_directory_file(const std::filesystem::path& path);

// The three colour parts of a listed line: up to column 16, up to column 24, and the rest,
// counting a tab as 8 columns; on a head line these are name, size and upload text.
struct ColumnParts {
    std::string_view first, second, rest;
};
ColumnParts column_parts(std::string_view line);

// An entry as this system writes it when it installs an upload.
struct EntryFacts {
    std::string_view name;
    std::int64_t size = 0;                      // bytes; shown in KB, at least 1
    std::string_view upload_date;               // 24-character date text
    std::vector<std::string_view> description;  // empty lines are left out
    std::string_view uploader;                  // empty when the sysop uploaded it
};
std::string format_entry(const EntryFacts& facts);

// The file with entry inserted right below the line that holds the first ":" (newest first);
// nullopt when the file has no ":" and so takes no entries.
std::optional<std::vector<std::uint8_t>> insert_entry(std::span<const std::uint8_t> file, std::string_view entry);

}  // namespace zq::files
