/*
 * Reads, classifies and writes the entries of directory text files. parse_directory_text finds the
 * separator, sorts each line with classify_line and gathers entries that DirectoryEntry can then
 * search. On the writing side format_entry lays out a new entry by the same line rules, and
 * insert_entry places it at the top of the body, returning new bytes and leaving the input as it
 * was. Apart from read_directory_file, nothing here touches a file.
 */
#include "files/directory_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "files/area_paths.h"
#include "files/name_mask.h"
#include "platform/share_file.h"
#include "platform/text.h"

namespace zq::files {
namespace {

constexpr std::uint8_t kEndOfText = 26;

std::string_view without_leading_blanks(std::string_view line) {
    std::size_t at = line.find_first_not_of(" \t");
    return at == std::string_view::npos ? std::string_view{} : line.substr(at);
}

}  // namespace

std::string directory_file_name(int number, char page) {
    std::string name = "DIR" + std::to_string(number);
    if (page != '\0') name += page;
    return name;
}

std::string ansi_twin_name(std::string_view name) { return std::string(name) + ".ANS"; }

bool is_page_letter(char letter) { return letter >= 'A' && letter <= 'Z' && letter != 'X'; }

char next_page_letter(char letter) {
    if (letter == '\0') return 'A';
    if (letter == 'W') return 'Y';
    if (letter >= 'A' && letter < 'Z') return static_cast<char>(letter + 1);
    return '\0';
}

std::size_t blank_width(std::string_view line) {
    std::size_t width = 0;
    for (char c : line) {
        if (c == ' ') width += 1;
        else if (c == '\t') width += 8;
        else break;
    }
    return width;
}

LineKind classify_line(std::string_view line) {
    // The length test comes first, so a short line separates whatever it holds, even "  A".
    if (line.size() <= 5) return LineKind::Separator;
    if (line.front() == '\t' || line.substr(0, 5) == "     ") return LineKind::Continuation;
    // At most four leading spaces get this far, so only a tab among the blanks can push the width
    // over 5: two spaces and a tab make 10, a continuation.
    return blank_width(line) <= 5 ? LineKind::EntryStart : LineKind::Continuation;
}

bool DirectoryEntry::contains(std::string_view keyword) const {
    // Each line is searched alone, so a phrase broken over two lines is not found.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return contains_keyword(without_leading_blanks(line), keyword); });
}

bool DirectoryEntry::names(std::string_view name) const {
    if (lines.empty()) return false;
    std::string_view head = without_leading_blanks(lines.front());
    return platform::equal_ignoring_case(head.substr(0, head.find_first_of(" \t")), name);
}

DirectoryText parse_directory_text(std::span<const std::uint8_t> bytes) {
    DirectoryText text;
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    all = all.substr(0, all.find(static_cast<char>(kEndOfText)));
    std::size_t colon = all.find(':');
    if (colon == std::string_view::npos) return text;
    text.has_separator = true;
    text.body_offset = colon + 1;

    DirectoryEntry* open = nullptr;
    // The rest of the colon's own line is classified first; after "Files:" and CR LF it is empty
    // and thus a Separator.
    std::size_t at = text.body_offset;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = line.substr(0, kMaxDirectoryLine);
        switch (classify_line(line)) {
            case LineKind::Separator: open = nullptr; break;
            case LineKind::EntryStart:
                text.entries.push_back({at, {std::string(line)}});
                // push_back may move the entries in memory, so open is taken anew after each one.
                open = &text.entries.back();
                break;
            case LineKind::Continuation:
                if (open != nullptr) open->lines.emplace_back(line);
                break;
        }
        at = end + 1;
    }
    return text;
}

Result<DirectoryText, int> read_directory_file(const std::filesystem::path& path) {
    auto file = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!file) return fail(file.error());
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 16384> block;
    while (bytes.size() < kMaxDirectoryFileBytes) {
        std::size_t room = std::min(block.size(), kMaxDirectoryFileBytes - bytes.size());
        auto got = file->read(std::span(block).first(room));
        if (!got) return fail(got.error());
        // A read may give less than a block, so only 0 counts as the end.
        if (*got == 0) break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    return parse_directory_text(bytes);
}

ColumnParts column_parts(std::string_view line) {
    std::size_t column = 0;
    std::size_t second = line.size();
    std::size_t third = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        // line.size() means not found yet; a line that stays short of a column leaves the later
        // parts empty.
        if (second == line.size() && column >= 16) second = i;
        if (column >= 24) {
            third = i;
            break;
        }
        // A tab adds a flat 8, as in blank_width, and does not go to the next tab stop: "AB" and a
        // tab reach column 10.
        column += line[i] == '\t' ? 8 : 1;
    }
    if (second > third) second = third;
    return {line.substr(0, second), line.substr(second, third - second), line.substr(third)};
}

std::string format_entry(const EntryFacts& facts) {
    char head[160];
    // 1536 bytes show as 1K; 500 bytes would give 0 and are raised to 1.
    long kilobytes = static_cast<long>(std::max<std::int64_t>(facts.size / 1024, 1));
    std::string date(facts.upload_date.substr(0, 24));
    std::string name(facts.name.substr(0, 12));
    // With a size up to 999K, 3 + 12 + 2 + 3 + 1 + 3 characters put "Uploaded" at column 24, where
    // column_parts starts its third part and to which the lines below are indented.
    std::snprintf(head, sizeof head, "   %-12.12s  %3ldK   Uploaded %s\r\n", name.c_str(), kilobytes, date.c_str());
    std::string entry = head;
    for (std::string_view line : facts.description) {
        if (line.empty()) continue;
        entry += "                        ";
        entry += line;
        entry += "\r\n";
    }
    if (!facts.uploader.empty()) {
        entry += "                        Uploaded by ";
        entry += facts.uploader;
        entry += "\r\n";
    }
    // The blank line is a Separator, so continuation lines at the top of the old body do not join
    // the new entry.
    entry += "\r\n";
    return entry;
}

std::optional<std::vector<std::uint8_t>> insert_entry(std::span<const std::uint8_t> file, std::string_view entry) {
    // The separator is looked for where readers look for it: in the text before any end mark.
    auto text_end = std::find(file.begin(), file.end(), kEndOfText);
    auto colon = std::find(file.begin(), text_end, static_cast<std::uint8_t>(':'));
    if (colon == text_end) return std::nullopt;
    auto line_end = std::find(colon, file.end(), static_cast<std::uint8_t>('\n'));
    // The copy stops before the line feed, which is added back below: "Head:" CR LF "OLD" becomes
    // "Head:" CR LF, the entry, "OLD".
    std::vector<std::uint8_t> out(file.begin(), line_end);
    if (line_end != file.end()) {
        out.push_back('\n');
        ++line_end;
    } else {
        // The colon line is the last one and has no line end: give it one, or the entry would
        // continue it.
        out.push_back('\r');
        out.push_back('\n');
    }
    out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), line_end, file.end());
    return out;
}

}  // namespace zq::files
