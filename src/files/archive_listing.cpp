/*
 * Asks the caller for an archive's name, finds it in the download areas and prints a line per
 * member. list_archive opens the file, wraps it in a reader callback, lets archive_type choose the
 * format and hands these to walk_archive, which calls back with events. Member events become two
 * coloured strings through archive_line, the other kinds become messages. The callback's return
 * value carries a stop by the caller or a lost connection back into the walk.
 */
#include "files/archive_listing.h"

#include <array>
#include <cstdio>

#include "files/file_search.h"
#include "node/node.h"
#include "platform/share_file.h"
#include "platform/text.h"

namespace zq::files {
namespace {

constexpr std::size_t kNameLength = 13;
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string lower_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

struct DateParts {
    int day;
    const char* month;
    int year;   // years since 1900
};

// Unpacks an MS-DOS date word: day in bits 0-4, month in bits 5-8, years since 1980 above them.
// 0x14B1 gives day 17, month 5 and year 10 + 80, shown as "17 May 90". The stored month can be 0
// or 13-15, so it is checked before it indexes kMonths.
DateParts date_parts(std::uint16_t date) {
    unsigned month = (date >> 5) & 0x0F;
    return {date & 0x1F, month >= 1 && month <= 12 ? kMonths[month - 1] : "???", (date >> 9) + 80};
}

// snprintf returns the length the whole text would have had, which can exceed the buffer, so the
// copy is limited to 159 characters. A negative result gives an empty string.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    std::array<char, 160> buffer{};
    int length = std::snprintf(buffer.data(), buffer.size(), pattern, args...);
    return std::string(buffer.data(), length < 0 ? 0 : std::min<std::size_t>(length, buffer.size() - 1));
}

const char* heading(ArchiveType type) {
    return type == ArchiveType::Zip || type == ArchiveType::Lzh ? "Date:      Length:   Size:    (Directory/)Name:"
                                                                : "Name:         Length:   Size:     Date:";
}

// Null means no closing line is printed, as for an Arc file without a method 9 member.
const char* closing_note(ArchiveType type, bool newer_arc) {
    switch (type) {
        case ArchiveType::Arc:
            return newer_arc ? "This File will Require an Arc Program Newer than ARC520 to Decompress" : nullptr;
        case ArchiveType::Zip: return "This File will Require the PKZip Program to Decompress";
        case ArchiveType::Lzh: return "This File will Require the LHArc Program to Decompress";
        case ArchiveType::Zoo: return "This File will Require the Zoo Program to Decompress";
    }
    return nullptr;
}

}  // namespace

// Zip and Lzh lines start with the date and numbers, Arc and Zoo lines with the name, so the
// column order must stay in step with heading(). The name patterns cut as well as pad, which keeps
// the columns aligned.
ArchiveLine archive_line(ArchiveType type, const ArchiveEvent& member) {
    std::string name = lower_case(member.name);
    DateParts date = date_parts(member.date);
    unsigned long length = member.length;
    unsigned long size = member.size;
    switch (type) {
        case ArchiveType::Zip:
            return {format("%02.2d %s %02.2d  %-8lu  %-8lu", date.day, date.month, date.year, length, size),
                    format(" %-40.40s  ", name.c_str())};
        case ArchiveType::Lzh:
            return {format("%02.2d %s %02.2d  %-8lu  %-8lu ", date.day, date.month, date.year, length, size),
                    format("%-12.12s  ", name.c_str())};
        case ArchiveType::Arc:
        case ArchiveType::Zoo: break;
    }
    return {format("%-12.12s  ", name.c_str()),
            format("%-8lu  %-8lu  %02.2d %s %02.2d", length, size, date.day, date.month, date.year)};
}

void list_archive(Node& node, io::CallerDialogue& dialogue) {
    std::string name = platform::upper_case(
        dialogue.ask("Enter the Name of the Compressed File to List: ", kNameLength, io::Echo::Text));
    dialogue.start_listing();
    if (name.empty()) return;
    FileSearch search(node, dialogue);
    search.mask = name;
    if (search.search_areas("", kSearchAllAreas) == 0 || !search.found()) {
        dialogue.put_line("File Not Found-Abort");
        return;
    }
    const FoundFile& found = *search.found();
    // Only the name typed is opened, so a wild card that found something still cannot be read.
    Result<platform::ShareFile, int> opened = fail(2);
    // opened starts as an error, so a name that differs and an open that fails both end in the
    // branch below.
    if (found.name == name)
        opened = platform::share_open(found.host_path, {platform::Access::Read, platform::Share::DenyNone,
                                                        platform::Create::No});
    if (!opened) {
        dialogue.put_line("Cannot read File: " + name);
        dialogue.wait_for_enter();
        return;
    }
    platform::ShareFile& file = opened.value();
    auto size = file.size();
    // An unknown size becomes 0; the walk then reads nothing and reports no members.
    std::uint64_t file_size = size ? static_cast<std::uint64_t>(size.value()) : 0;
    // The walk takes a short count as the end of the data, so a failed seek is returned as 0
    // bytes.
    ArchiveReader read = [&file](std::uint64_t offset, std::span<std::uint8_t> buffer) -> std::size_t {
        if (!file.seek(static_cast<std::int64_t>(offset), platform::Origin::Begin)) return 0;
        auto got = file.read(buffer);
        return got ? got.value() : file.transferred();
    };
    std::array<std::uint8_t, 4> first{};
    // The ".LZH" test in archive_type is case-sensitive and relies on name being upper case
    // already.
    ArchiveType type = archive_type(std::span(first).first(read(0, first)), name);

    dialogue.set_colour(io::kColourListing3);
    dialogue.new_line();
    dialogue.put_line(heading(type));
    bool newer_arc = false;
    walk_archive(type, file_size, read, [&](const ArchiveEvent& event) {
        switch (event.kind) {
            case ArchiveEvent::Member: {
                // The Arc walk reports methods above 9 as UnknownMethod and the other walks leave
                // method at 0, so this is true for method 9 alone.
                if (event.method >= 9) newer_arc = true;
                ArchiveLine line = archive_line(type, event);
                dialogue.set_colour(io::kColourListing1);
                dialogue.put_text(line.first);
                dialogue.set_colour(io::kColourListing2);
                dialogue.put_line_paged(line.second);
                return !dialogue.output_stopped() && dialogue.connected();
            }
            case ArchiveEvent::BadHeader:
                dialogue.put_line("An Entry in the Archive File has a Bad Header");
                break;
            case ArchiveEvent::NotAnArchive:
                dialogue.put_line(name + " is not an archive");
                break;
            case ArchiveEvent::InvalidHeader:
                dialogue.put_line("Invalid header in archive " + name);
                break;
            case ArchiveEvent::UnknownMethod:
                dialogue.put_line("Don't know how to handle file " + event.name);
                break;
        }
        // Matters after BadHeader, where the walk goes on to search for the next member; the other
        // three messages are its last event.
        return dialogue.connected();
    });
    file.close();
    dialogue.set_colour(io::kColourFile);
    if (const char* note = closing_note(type, newer_arc)) dialogue.put_line(note);
    dialogue.wait_for_enter();
}

}  // namespace zq::files
