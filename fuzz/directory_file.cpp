// Feeds arbitrary bytes to the directory-file reader, the streaming scan of the searches (which must
// see the same entries), the keyword search over its entries and the install of a new entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/directory_scan.h"
#include "files/directory_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto text = zq::files::parse_directory_text(bytes);
    for (const auto& entry : text.entries) {
        if (entry.offset >= size || entry.lines.empty()) std::abort();
        for (const auto& line : entry.lines) {
            if (line.size() > zq::files::kMaxDirectoryLine) std::abort();
            auto parts = zq::files::column_parts(line);
            if (parts.first.size() + parts.second.size() + parts.rest.size() != line.size()) std::abort();
        }
        (void)entry.contains("GAME");
        (void)entry.names("FOO.ZIP");
    }
    // The streaming scan of the searches sees the same entries as the reader.
    std::size_t index = 0;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    zq::files::scan_directory_text(all, [&](std::span<const std::string_view> lines) {
        if (index >= text.entries.size()) std::abort();
        const auto& expected = text.entries[index++].lines;
        std::size_t kept = std::min(expected.size(), zq::files::kMaxEntryLines);
        if (lines.size() != kept) std::abort();
        for (std::size_t i = 0; i < kept; ++i) {
            if (lines[i] != expected[i]) std::abort();
        }
        return true;
    });
    if (index != text.entries.size()) std::abort();
    auto installed = zq::files::insert_entry(bytes, "   NEW.ZIP        1K   Uploaded today\r\n\r\n");
    if (installed.has_value() != text.has_separator) std::abort();
    if (installed && installed->size() < size) std::abort();
    return 0;
}
