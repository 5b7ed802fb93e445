#pragma once
// Walking the entry headers of an uploaded archive (ARC and PAK, ZIP, LZH level 0, ZOO) without
// unpacking anything. The walker does no I/O of its own: it asks for bytes at an offset through a
// reader, so the same code runs over an open file and over a buffer in a test or a fuzzer.
//
// Contract:
// - Archives come from callers, so every header is hostile: sizes are unsigned, each next offset
//   must lie beyond the current one and within the file, else the walk ends. The walk therefore
//   ends after at most file_size steps, whatever the bytes say.
// - Members are reported as read; names are cut at the first NUL and keep their case (the listing
//   lower-cases them); control characters in names become "?".
// - The sink returns false to stop the walk (the caller stopped the listing).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zq::files {

enum class ArchiveType { Arc, Zip, Lzh, Zoo };

// The type by the first bytes, then by the name typed (".LZH"); ARC when nothing else fits.
ArchiveType archive_type(std::span<const std::uint8_t> first_bytes, std::string_view typed_name);

struct ArchiveEvent {
    enum Kind {
        Member,         // name, length, size, date
        BadHeader,      // an ARC entry without its marker: bytes are skipped to the next one
        NotAnArchive,   // no ARC marker led to an entry at all
        InvalidHeader,  // an ARC marker at the very end of the file
        UnknownMethod,  // an ARC method this reader does not know; text holds the bytes after it
    };
    Kind kind = Member;
    std::string name;
    std::uint32_t length = 0;   // unpacked
    std::uint32_t size = 0;     // stored
    std::uint16_t date = 0;     // DOS packed
    std::uint8_t method = 0;    // ARC only
};

// Fills buffer from offset on; returns how many bytes it gave (fewer only at the end of the file).
using ArchiveReader = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> buffer)>;
using ArchiveSink = std::function<bool(const ArchiveEvent&)>;

void walk_archive(ArchiveType type, std::uint64_t file_size, const ArchiveReader& read, const ArchiveSink& sink);

// Up to maximum bytes of a name field: cut at the first NUL, control characters shown as "?".
std::string member_name(std::span<const std::uint8_t> field, std::size_t maximum);

}  // namespace zq::files
