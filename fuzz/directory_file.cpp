// Feeds arbitrary bytes to the directory-file reader, the keyword search over its entries and the
// install of a new entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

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
    auto installed = zq::files::insert_entry(bytes, "   NEW.ZIP        1K   Uploaded today\r\n\r\n");
    if (installed.has_value() != text.has_separator) std::abort();
    if (installed && installed->size() < size) std::abort();
    return 0;
}
