#pragma once
// Scanning the entries of a directory text file for the searches of the file section, without
// holding the entries: the file is read once and each entry is handed to a visitor as views of its
// lines (head line first, line ends removed, each cut to 80 characters), in file order. The
// layout rules are those of directory_text.h; a file without ":" has no entries.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace zq::files {

// Largest directory file a search reads; beyond it the rest of the file is not searched.
constexpr std::size_t kMaxScannedDirectoryBytes = 64 * 1024 * 1024;
// Lines of one entry handed to the visitor; further continuation lines are dropped.
constexpr std::size_t kMaxEntryLines = 64;

using EntryVisitor = std::function<bool(std::span<const std::string_view> lines)>;

// Returns false from the visitor to stop the scan. The result is 0, or the DOS error of the open.
int scan_directory_entries(const std::filesystem::path& path, const EntryVisitor& visit);
// The same over the bytes of a file; false when the visitor stopped the scan.
bool scan_directory_text(std::string_view bytes, const EntryVisitor& visit);

}  // namespace zq::files
