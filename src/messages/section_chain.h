#pragma once
// The chain of messages in a section file, walked once and kept as an index.
//
// A section file is the 8-byte file header, then message headers each followed by their text; each
// header gives the offset of the next one. The walk starts at offset 8 and accepts a message only
// when its whole header and text lie inside the file, so a message torn by a crash in the middle of
// an append is never followed. A next offset that is 0, that points back (or into the header just
// read), or that lies at or beyond the end of the file ends the walk: a damaged file can never
// make a node loop.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/message_header.h"
#include "platform/result.h"
#include "platform/share_file.h"

namespace zq::messages {

struct ChainEntry {
    std::int64_t offset = 0;        // of the message header
    std::int32_t number = 0;
    std::uint16_t text_length = 0;  // as the header gives it
    bool deleted = false;
};

// Why the walk stopped.
enum class ChainEnd {
    EndOfFile,       // the last next offset reached (or passed) the end of the file: a sound chain
    ZeroLink,        // a next offset of 0
    BackwardLink,    // a next offset that points back, to itself or into its own header
    TornHeader,      // fewer than 256 bytes at the next offset
    TornText,        // a header whose text runs past the end of the file
    ReadError,       // the file could not be read
};

struct ChainIndex {
    std::vector<ChainEntry> entries;     // in chain order
    std::int64_t file_length = 0;
    ChainEnd end = ChainEnd::EndOfFile;
    std::int64_t torn_at = 0;            // TornHeader, TornText: where the torn message starts
    bool numbers_rising = true;          // every number is at least the one before it
    std::int32_t highest_number = 0;     // the largest number in the chain, 0 when empty

    // Index of the first entry numbered number or higher, in chain order; entries.size() if none.
    std::size_t first_at_or_above(std::int32_t number) const;
    // Bytes of entry i's text that lie before the next header (or the end of the file).
    std::size_t readable_text(std::size_t i) const;
    // Where the next message belongs: just after the last one (offset 8 in an empty file).
    std::int64_t append_offset() const;
    // The file ends in a message cut short right where an append puts one: the remains of an
    // append that never finished.
    bool ends_in_torn_append() const;
};

// Reads exactly buffer.size() bytes at offset; the count read (short at the end of the file) or a
// DOS error.
Result<std::size_t, int> read_at(platform::ShareFile& file, std::int64_t offset, std::span<std::uint8_t> buffer);
int write_at(platform::ShareFile& file, std::int64_t offset, std::span<const std::uint8_t> data);

// Walks the chain of a file of file_length bytes.
ChainIndex build_chain_index(platform::ShareFile& file, std::int64_t file_length);

}  // namespace zq::messages
