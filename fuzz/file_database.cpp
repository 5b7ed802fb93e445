// Feeds arbitrary bytes to the file-database reader and the checks between a record and its use,
// and checks that every record read writes back to the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "files/area_paths.h"
#include "files/file_database.h"
#include "files/name_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto reader = zq::files::DatabaseReader::over(bytes);
    std::size_t offset = 0;
    while (auto record = reader.next()) {
        if (record->is_directory) {
            auto encoded = record->directory.encode();
            if (std::memcmp(encoded.data(), data + offset, encoded.size()) != 0) std::abort();
            offset += encoded.size();
        } else {
            auto encoded = record->file.encode();
            if (std::memcmp(encoded.data(), data + offset, encoded.size()) != 0) std::abort();
            offset += encoded.size();
            (void)record->file.modified();
        }
    }
    if (offset + reader.trailing_bytes() != size) std::abort();

    zq::files::DatabaseScan scan(zq::files::DatabaseReader::over(bytes));
    while (auto item = scan.next()) {
        if (item->is_directory) continue;
        if (!zq::files::checked_dos_directory(item->directory)) std::abort();
        if (item->file.size < 0) std::abort();
        (void)zq::files::match_mask(item->name, "*.ZIP");
        (void)zq::files::match_mask(item->name, "A?C*");
    }
    return 0;
}
