/*
 * Recognises four archive formats and steps through their entry headers without unpacking data.
 * walk_archive builds a Walk for one call and runs the method for the chosen type; that method
 * reads a header, fills an ArchiveEvent, passes it to the sink and moves to the next entry. Reads
 * go through Walk::read, which stops at the file's end, and steps between entries are checked by
 * valid_next, so offsets grow and the loops finish. A false result from the sink ends the walk,
 * and so does a header that is cut short.
 */
#include "files/archive_walk.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/byte_order.h"

namespace zq::files {
namespace {

constexpr std::uint8_t kArcMarker = 0x1A;
constexpr std::uint8_t kArcLastMethod = 9;
constexpr std::size_t kArcHeader = 27;
constexpr std::size_t kArcOldHeader = 23;    // method 1 has no separate unpacked length
constexpr std::size_t kArcUnknownBytes = 79;
constexpr std::size_t kArcNameField = 13;
constexpr std::size_t kZipHeader = 30;
constexpr std::size_t kZipNameKept = 79;
constexpr std::size_t kLzhMinimumHeader = 22;
constexpr std::size_t kLzhNameKept = 63;
constexpr std::size_t kZooArchiveHeader = 34;
constexpr std::size_t kZooEntry = 572;
constexpr std::size_t kZooNameOffset = 38;
constexpr std::size_t kZooNameField = 13;
constexpr std::size_t kScanChunk = 4096;

using formats::get_u16;
using formats::get_u32;

// The next entry is accepted only beyond the current one and inside the file: a crafted header
// that points backwards or at itself would otherwise loop for ever.
bool valid_next(std::uint64_t current, std::uint64_t next, std::uint64_t file_size) {
    // next may equal file_size: the following read then returns 0 bytes and the walk ends without
    // a message.
    return next > current && next <= file_size;
}

ArchiveEvent event_of(ArchiveEvent::Kind kind, std::uint8_t method = 0) {
    ArchiveEvent event;
    event.kind = kind;
    event.method = method;
    return event;
}

// Keeps references to the reader and the sink, so both must outlive it.
class Walk {
public:
    Walk(std::uint64_t file_size, const ArchiveReader& read, const ArchiveSink& sink)
        : file_size_(file_size), read_(read), sink_(sink) {}

    void arc();
    void zip();
    void lzh();
    void zoo();

private:
    // Clips a read to the file, so callers detect a truncated header by comparing the count with
    // what they asked for. In a file of 100 bytes, asking for 30 at offset 90 gives at most 10.
    // The outer min keeps a count larger than the request from being used as a buffer length.
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
        if (offset >= file_size_) return 0;
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), file_size_ - offset));
        return std::min(read_(offset, buffer.first(wanted)), wanted);
    }
    bool report(const ArchiveEvent& event) { return sink_(event); }
    // Offset of the next ARC marker followed by a known method at or after from, or file_size_.
    std::uint64_t next_arc_marker(std::uint64_t from);

    std::uint64_t file_size_;
    const ArchiveReader& read_;
    const ArchiveSink& sink_;
};

std::uint64_t Walk::next_arc_marker(std::uint64_t from) {
    // Chunks advance by 4096 bytes but 4097 are read. The extra byte lets a marker in a chunk's
    // last place be seen together with its method byte.
    std::vector<std::uint8_t> chunk(kScanChunk + 1);
    for (std::uint64_t at = from; at < file_size_; at += kScanChunk) {
        std::size_t got = read(at, chunk);
        for (std::size_t i = 0; i + 1 < got; ++i) {
            if (chunk[i] == kArcMarker && chunk[i + 1] <= kArcLastMethod) return at + i;
        }
        if (got <= kScanChunk) break;
    }
    return file_size_;
}

void Walk::arc() {
    std::uint64_t position = 0;
    int listed = 0;
    for (;;) {
        std::array<std::uint8_t, 1> marker{};
        if (read(position, marker) == 0) return;
        if (marker[0] != kArcMarker) {
            if (!report(event_of(ArchiveEvent::BadHeader))) return;
            // The search starts one byte on, past the byte that failed. When it succeeds, control
            // falls through to read the method at the new position.
            position = next_arc_marker(position + 1);
            if (position >= file_size_) {
                if (listed == 0) report(event_of(ArchiveEvent::NotAnArchive));
                return;
            }
        }
        std::array<std::uint8_t, 1> method{};
        if (read(position + 1, method) == 0) {
            report(event_of(ArchiveEvent::InvalidHeader));
            return;
        }
        // Method 0 is the archive's end mark; no header follows it.
        if (method[0] == 0) return;
        std::uint64_t header_start = position + 2;
        // The header layout of an unknown method cannot be relied on to find the next entry, so
        // the walk ends after reporting the name.
        if (method[0] > kArcLastMethod) {
            std::array<std::uint8_t, kArcUnknownBytes> bytes{};
            std::size_t got = read(header_start, bytes);
            ArchiveEvent event = event_of(ArchiveEvent::UnknownMethod, method[0]);
            event.name = member_name(std::span<const std::uint8_t>(bytes).first(got), kArcUnknownBytes);
            report(event);
            return;
        }
        std::size_t header_size = method[0] == 1 ? kArcOldHeader : kArcHeader;
        std::array<std::uint8_t, kArcHeader> header{};
        if (read(header_start, std::span(header).first(header_size)) < header_size) return;
        ArchiveEvent event = event_of(ArchiveEvent::Member, method[0]);
        event.name = member_name(std::span<const std::uint8_t>(header).first(kArcNameField), kArcNameField);
        event.size = get_u32(header, 13);
        event.date = get_u16(header, 17);
        event.length = method[0] == 1 ? event.size : get_u32(header, 23);
        ++listed;
        if (!report(event)) return;
        // With method 8 at position 0 and 100 stored bytes, next is 2 + 27 + 100 = 129; the
        // shorter header of method 1 makes it 125.
        std::uint64_t next = header_start + header_size + event.size;
        if (!valid_next(position, next, file_size_)) return;
        position = next;
    }
}

void Walk::zip() {
    std::uint64_t position = 0;
    for (;;) {
        std::array<std::uint8_t, kZipHeader> header{};
        if (read(position, header) < kZipHeader) return;
        // Only local file headers are members: the central directory that follows them ends the list.
        if (header[0] != 'P' || header[1] != 'K' || header[2] != 3 || header[3] != 4) return;
        std::uint16_t name_length = get_u16(header, 26);
        std::array<std::uint8_t, kZipNameKept> name{};
        // At most 79 characters of the name are kept, but the step to the next entry below must
        // use the full name_length.
        std::size_t kept = std::min<std::size_t>(name_length, kZipNameKept);
        if (read(position + kZipHeader, std::span(name).first(kept)) < kept) return;
        ArchiveEvent event = event_of(ArchiveEvent::Member);
        event.name = member_name(std::span<const std::uint8_t>(name).first(kept), kZipNameKept);
        event.date = get_u16(header, 12);
        event.size = get_u32(header, 18);
        event.length = get_u32(header, 22);
        if (!report(event)) return;
        // An entry at 0 with an 8-character name, no extra field and 100 stored bytes puts the
        // next one at 30 + 8 + 0 + 100 = 138.
        std::uint64_t next = position + kZipHeader + name_length + get_u16(header, 28) + event.size;
        if (!valid_next(position, next, file_size_)) return;
        position = next;
    }
}

void Walk::lzh() {
    std::uint64_t position = 0;
    for (;;) {
        std::array<std::uint8_t, 1> size_byte{};
        if (read(position, size_byte) == 0 || size_byte[0] == 0) return;
        // The size byte counts the header from its method field on; the size and checksum bytes
        // come in front of it.
        std::size_t total = std::size_t{size_byte[0]} + 2;
        // A shorter header would not reach past the name length byte at offset 21.
        if (total < kLzhMinimumHeader) return;
        // 257 is the largest possible total: a size byte of 255 plus 2.
        std::array<std::uint8_t, 257> header{};
        if (read(position, std::span(header).first(total)) < total) return;
        std::size_t name_length = header[21];
        // The name must end inside the header. A size byte of 32 gives a total of 34, which leaves
        // room for a name of at most 12 characters.
        if (kLzhMinimumHeader + name_length > total) return;
        std::size_t kept = std::min(name_length, kLzhNameKept);
        ArchiveEvent event = event_of(ArchiveEvent::Member);
        event.name = member_name(std::span<const std::uint8_t>(header).subspan(22, kept), kLzhNameKept);
        event.size = get_u32(header, 7);
        event.length = get_u32(header, 11);
        event.date = get_u16(header, 17);
        if (!report(event)) return;
        std::uint64_t next = position + total + event.size;
        if (!valid_next(position, next, file_size_)) return;
        position = next;
    }
}

void Walk::zoo() {
    std::array<std::uint8_t, kZooArchiveHeader> archive{};
    if (read(0, archive) < kZooArchiveHeader) return;
    std::uint64_t position = get_u32(archive, 24);
    // The first entry's offset comes from the file and must not point back into the archive
    // header.
    if (position < kZooArchiveHeader) return;
    for (;;) {
        // The last entry of a small archive may end before a whole entry's bytes: what holds its
        // fields is enough.
        std::array<std::uint8_t, kZooEntry> entry{};
        std::size_t got = read(position, entry);
        // 51 bytes reach the end of the name, the furthest field used here.
        if (got < kZooNameOffset + kZooNameField) return;
        std::uint32_t next = get_u32(entry, 6);
        // The chain ends with an empty trailer entry whose next offset is 0.
        if (next == 0) return;
        ArchiveEvent event = event_of(ArchiveEvent::Member);
        event.name = member_name(std::span<const std::uint8_t>(entry).subspan(kZooNameOffset, kZooNameField),
                                 kZooNameField);
        event.date = get_u16(entry, 14);
        event.length = get_u32(entry, 20);
        event.size = get_u32(entry, 24);
        if (!report(event)) return;
        // Here next is an absolute offset stored in the entry, not a sum of sizes. The check comes
        // after the report, so an entry with a bad link is still listed, as the last one.
        if (!valid_next(position, next, file_size_)) return;
        position = next;
    }
}

}  // namespace

// The signatures are tried before the name, so a Zip file named with ".LZH" is still walked as
// Zip. Arc is the fallback for whatever matches nothing, which is why arc() is the walk that can
// report NotAnArchive. typed_name must be upper case.
ArchiveType archive_type(std::span<const std::uint8_t> first, std::string_view typed_name) {
    auto upper = [](std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    if (first.size() >= 3 && upper(first[0]) == 'Z' && upper(first[1]) == 'O' && upper(first[2]) == 'O')
        return ArchiveType::Zoo;
    if (first.size() >= 4 && first[0] == 'P' && first[1] == 'K' &&
        ((first[2] == 1 && first[3] == 2) || (first[2] == 3 && first[3] == 4)))
        return ArchiveType::Zip;
    if (typed_name.find(".LZH") != std::string_view::npos) return ArchiveType::Lzh;
    return ArchiveType::Arc;
}

// Takes the text up to the first zero byte or maximum, whichever comes first, so the field needs
// no terminator. Control characters become '?': an escape byte in a stored name is not passed on
// to the caller's terminal. Bytes from 0x80 up are kept.
std::string member_name(std::span<const std::uint8_t> field, std::size_t maximum) {
    std::string name;
    for (std::uint8_t c : field.first(std::min(field.size(), maximum))) {
        if (c == 0) break;
        name.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    return name;
}

void walk_archive(ArchiveType type, std::uint64_t file_size, const ArchiveReader& read, const ArchiveSink& sink) {
    Walk walk(file_size, read, sink);
    switch (type) {
        case ArchiveType::Arc: return walk.arc();
        case ArchiveType::Zip: return walk.zip();
        case ArchiveType::Lzh: return walk.lzh();
        case ArchiveType::Zoo: return walk.zoo();
    }
}

}  // namespace zq::files
