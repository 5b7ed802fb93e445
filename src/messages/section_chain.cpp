/*
 * Walks the linked message headers of a section file once and records each message that lies
 * wholly inside it, together with the reason the walk stopped. The walk gets its headers through a
 * buffered reader, while the index methods answer from the recorded entries and the file length
 * without touching the file again. An index therefore describes the file as it was when walked and
 * goes stale once messages are added or moved.
 */
#include "messages/section_chain.h"

#include <algorithm>
#include <array>

#include "platform/dos_error.h"

namespace zq::messages {
namespace {

using formats::MessageHeader;

// Headers follow one another at rising offsets, usually a few hundred bytes apart, so the walk
// reads the file in forward windows instead of one small read per header. When messages are long
// the window would mostly carry text nobody looks at, so it shrinks to the header alone.
class ForwardReader {
public:
    explicit ForwardReader(platform::ShareFile& file) : file_(file), window_(kWindow) {}

    // Copies kSize bytes at offset into out; false when fewer are there or the read failed.
    bool header_at(std::int64_t offset, std::span<std::uint8_t, MessageHeader::kSize> out, bool& failed) {
        const auto size = static_cast<std::int64_t>(out.size());
        // Compares the step from the header last asked for with 8192 bytes, an eighth of the
        // window. A step from 8 to 9000 is 8992, so if that header is not already buffered, only
        // its own bytes are read.
        const bool long_messages = offset - last_offset_ > static_cast<std::int64_t>(kWindow / 8);
        last_offset_ = offset;
        // The window holds the bytes from start_ up to start_ + filled_, and a header must lie in
        // it completely. Both begin at 0, so the first call always reads.
        if (offset < start_ || offset + size > start_ + filled_) {
            std::span<std::uint8_t> target(window_);
            if (long_messages) target = target.first(out.size());
            auto got = read_at(file_, offset, target);
            if (!got) {
                failed = true;
                return false;
            }
            start_ = offset;
            filled_ = static_cast<std::int64_t>(*got);
            // A short read leaves failed alone, which lets the walk tell a torn header from a read
            // error.
            if (filled_ < size) return false;
        }
        std::copy_n(window_.begin() + (offset - start_), out.size(), out.begin());
        return true;
    }

private:
    static constexpr std::size_t kWindow = 64 * 1024;
    platform::ShareFile& file_;
    std::vector<std::uint8_t> window_;
    std::int64_t start_ = 0;
    std::int64_t filled_ = 0;
    std::int64_t last_offset_ = 0;
};

}  // namespace

// Moves the file's shared position, so callers cannot count on where it was. A short count is a
// success, and callers that need every byte must compare it themselves.
Result<std::size_t, int> read_at(platform::ShareFile& file, std::int64_t offset, std::span<std::uint8_t> buffer) {
    auto position = file.seek(offset, platform::Origin::Begin);
    if (!position) return fail(position.error());
    return file.read(buffer);
}

int write_at(platform::ShareFile& file, std::int64_t offset, std::span<const std::uint8_t> data) {
    auto position = file.seek(offset, platform::Origin::Begin);
    if (!position) return position.error();
    auto written = file.write(data);
    if (!written) return written.error();
    // A short write counts as a full disk, so 0 means that all the data was written.
    return *written == data.size() ? 0 : platform::kDosHandleDiskFull;
}

std::size_t ChainIndex::first_at_or_above(std::int32_t number) const {
    // Binary search needs numbers in order; equal neighbours are fine. Otherwise the chain is
    // scanned, and the first match need not be the closest: with 5, 9, 7, asking for 7 gives index
    // 1, the 9.
    if (numbers_rising) {
        auto it = std::lower_bound(entries.begin(), entries.end(), number,
                                   [](const ChainEntry& entry, std::int32_t n) { return entry.number < n; });
        return static_cast<std::size_t>(it - entries.begin());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].number >= number) return i;
    }
    return entries.size();
}

// A link may point into the text of its own message, so the stated length can be too long. With
// 256-byte headers at 1000 and 1400, a text given as 500 bytes is cut to 144. The index i must be
// below entries.size().
std::size_t ChainIndex::readable_text(std::size_t i) const {
    const ChainEntry& entry = entries[i];
    const std::int64_t text_start = entry.offset + static_cast<std::int64_t>(MessageHeader::kSize);
    const std::int64_t limit = i + 1 < entries.size() ? entries[i + 1].offset : file_length;
    const std::int64_t room = std::max<std::int64_t>(0, limit - text_start);
    return static_cast<std::size_t>(std::min<std::int64_t>(entry.text_length, room));
}

// Computed from the last header's text length, not from its link, which may be zero or damaged.
std::int64_t ChainIndex::append_offset() const {
    if (entries.empty()) return formats::kFirstMessageOffset;
    return entries.back().offset + static_cast<std::int64_t>(MessageHeader::kSize) + entries.back().text_length;
}

// A torn message anywhere else was reached through a link that skips or overlaps bytes, so it is
// not taken for an unfinished append.
bool ChainIndex::ends_in_torn_append() const {
    return (end == ChainEnd::TornHeader || end == ChainEnd::TornText) && torn_at == append_offset();
}

ChainIndex build_chain_index(platform::ShareFile& file, std::int64_t file_length) {
    ChainIndex index;
    index.file_length = file_length;
    ForwardReader reader(file);
    std::array<std::uint8_t, MessageHeader::kSize> bytes{};
    constexpr auto kHeaderSize = static_cast<std::int64_t>(MessageHeader::kSize);

    std::int64_t offset = formats::kFirstMessageOffset;
    while (offset < file_length) {
        // Set before the checks and cleared once the message is accepted, so each early return in
        // between leaves the offset of the message that failed.
        index.torn_at = offset;
        if (offset + kHeaderSize > file_length) {
            index.end = ChainEnd::TornHeader;
            return index;
        }
        bool failed = false;
        if (!reader.header_at(offset, bytes, failed)) {
            index.end = failed ? ChainEnd::ReadError : ChainEnd::TornHeader;
            return index;
        }
        const MessageHeader header = MessageHeader::decode(bytes);
        // Text that ends exactly at the end of the file is still whole.
        if (offset + kHeaderSize + header.text_length > file_length) {
            index.end = ChainEnd::TornText;
            return index;
        }
        index.torn_at = 0;
        if (!index.entries.empty() && header.number < index.entries.back().number) index.numbers_rising = false;
        index.entries.push_back(ChainEntry{offset, header.number, header.text_length, header.is_deleted()});
        index.highest_number = std::max(index.highest_number, header.number);

        const std::int64_t next = header.next_offset;
        if (next == 0) {
            index.end = ChainEnd::ZeroLink;
            return index;
        }
        // Each accepted link moves forward by at least one header, which is what guarantees that
        // the walk ends. A link that leaves a gap, or lands inside the text, is followed.
        if (next < offset + kHeaderSize) {
            index.end = ChainEnd::BackwardLink;
            return index;
        }
        offset = next;
    }
    index.end = ChainEnd::EndOfFile;
    return index;
}

}  // namespace zq::messages
