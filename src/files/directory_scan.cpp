/*
 * Cuts the text of a directory file into entries and hands each to a visitor, keeping only one
 * entry's line views at a time. scan_directory_entries reads the file into a buffer and passes it
 * to scan_directory_text, which collects lines until a separator or a new head line closes the
 * entry. The views point into that buffer, so a visitor must copy what it wants to keep.
 */
#include "files/directory_scan.h"

#include <algorithm>
#include <vector>

#include "files/directory_text.h"
#include "platform/share_file.h"

namespace zq::files {
namespace {

constexpr char kEndOfText = 26;

}  // namespace

bool scan_directory_text(std::string_view all, const EntryVisitor& visit) {
    all = all.substr(0, all.find(kEndOfText));
    std::size_t colon = all.find(':');
    if (colon == std::string_view::npos) return true;

    std::vector<std::string_view> entry;
    entry.reserve(kMaxEntryLines);
    // Skips the visitor when nothing is collected, so several separators in a row report no empty
    // entries.
    auto hand_over = [&] {
        bool go_on = entry.empty() || visit(entry);
        entry.clear();
        return go_on;
    };
    std::size_t at = colon + 1;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = line.substr(0, kMaxDirectoryLine);
        at = end + 1;
        switch (classify_line(line)) {
            case LineKind::Separator:
                if (!hand_over()) return false;
                break;
            case LineKind::EntryStart:
                if (!hand_over()) return false;
                entry.push_back(line);
                break;
            case LineKind::Continuation:
                if (!entry.empty() && entry.size() < kMaxEntryLines) entry.push_back(line);
                break;
        }
    }
    // The last entry may have no line after it to close it, so it is handed over here.
    return hand_over();
}

int scan_directory_entries(const std::filesystem::path& path, const EntryVisitor& visit) {
    auto file = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!file) return file.error();
    auto size = file->size();
    std::size_t length = size ? static_cast<std::size_t>(std::min<std::int64_t>(*size, kMaxScannedDirectoryBytes)) : 0;
    std::vector<char> bytes(length);
    auto got = file->read(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (!got) return got.error();
    // The result is dropped: a scan the visitor stopped also returns 0.
    scan_directory_text(std::string_view(bytes.data(), *got), visit);
    return 0;
}

}  // namespace zq::files
