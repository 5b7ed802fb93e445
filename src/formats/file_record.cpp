/*
 * Maps a file record to and from its 32 bytes and derives the shown name, size and time from the
 * raw fields. Decoding rejects nothing; bad values surface only in checked_size and modified.
 */
#include "formats/file_record.h"

#include "platform/dos_datetime.h"

namespace zq::formats {

FileRecord FileRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
    FileRecord record;
    // The link and reserved bytes are carried along unchanged, so decoding and encoding again
    // gives identical bytes.
    for (std::size_t i = 0; i < 4; ++i) record.link[i] = bytes[i];
    record.name.decode(bytes.subspan(4, 13));
    record.extension.decode(bytes.subspan(17, 5));
    record.attributes = bytes[22];
    record.time = get_u16(bytes, 23);
    record.date = get_u16(bytes, 25);
    record.size = get_i32(bytes, 27);
    record.reserved = bytes[31];
    return record;
}

std::array<std::uint8_t, FileRecord::kSize> FileRecord::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    std::span<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = link[i];
    name.encode(out.subspan(4, 13));
    extension.encode(out.subspan(17, 5));
    bytes[22] = attributes;
    put_u16(out, 23, time);
    put_u16(out, 25, date);
    put_i32(out, 27, size);
    bytes[31] = reserved;
    return bytes;
}

std::string FileRecord::display_name() const {
    // Handles both ways of storing a name: "README" with extension "TXT" shows as "README.TXT",
    // and a whole name with an empty extension is shown as it is.
    std::string shown(name.text());
    if (!extension.empty()) {
        shown += '.';
        shown += extension.text();
    }
    return shown;
}

std::optional<std::uint32_t> FileRecord::checked_size() const {
    if (size < 0) return std::nullopt;
    return static_cast<std::uint32_t>(size);
}

std::optional<std::int64_t> FileRecord::modified() const {
    return platform::unpack_dos_datetime({date, time});
}

}  // namespace zq::formats
