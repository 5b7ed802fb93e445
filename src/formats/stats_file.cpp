/*
 * Reads and writes the shared call statistics in two binary layouts that meet in one StatsRecord.
 * decode_stats picks the layout from the file length alone, and both decoders first copy the input
 * into a zero-filled buffer of full size, so their fixed offsets are always in range. Writing has
 * one function per layout, and the caller chooses between them. recent_caller_entry builds the
 * text slot that goes into the record's recent_callers.
 */
#include "formats/stats_file.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/byte_order.h"

namespace zq::formats {

namespace {

// A short file reads as if it were padded with zeros to the layout's size.
template <std::size_t N>
std::array<std::uint8_t, N> padded(std::span<const std::uint8_t> file) {
    // The smaller of the two sizes bounds the copy: bytes beyond N are ignored, and an empty file
    // gives all zeros.
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(file.begin(), std::min(N, file.size()), bytes.begin());
    return bytes;
}

// N comes from the destination array, so the field's declared type sets how many bytes are taken.
// The caller must keep offset + N within bytes, as no check is made.
template <std::size_t N>
void copy_out(std::span<const std::uint8_t> bytes, std::size_t offset, std::array<std::uint8_t, N>& out) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

StatsRecord decode_current(std::span<const std::uint8_t> file) {
    const auto bytes = padded<StatsRecord::kSize>(file);
    StatsRecord r;
    r.total_calls = get_u32(bytes, 0);
    r.calls_300 = get_u32(bytes, 4);
    r.calls_1200 = get_u32(bytes, 8);
    r.calls_2400 = get_u32(bytes, 12);
    r.calls_4800 = get_u32(bytes, 16);
    r.calls_9600 = get_u32(bytes, 20);
    r.calls_today = get_u16(bytes, 24);
    copy_out(bytes, 26, r.reserved);
    r.new_mail = get_u16(bytes, 76);
    r.new_comments = get_u16(bytes, 78);
    r.new_answers = get_u16(bytes, 80);
    r.new_files = get_u16(bytes, 82);
    copy_out(bytes, 84, r.acknowledgements);
    for (std::size_t i = 0; i < StatsRecord::kRecentCallers; ++i)
        copy_out(bytes, 184 + i * StatsRecord::kCallerEntryBytes, r.recent_callers[i]);
    return r;
}

// Widens the 16-bit counters into the record's 32-bit ones. This layout has no place for
// new_files, the reserved bytes or callers 18 to 99, so those keep their zero defaults. The 18
// caller entries end at 12 + 18 * 30 = 552, where new_answers follows.
StatsRecord decode_earlier(std::span<const std::uint8_t> file) {
    const auto bytes = padded<kEarlierSize>(file);
    StatsRecord r;
    r.total_calls = get_u16(bytes, 0);
    r.calls_300 = get_u16(bytes, 2);
    r.calls_1200 = get_u16(bytes, 4);
    r.calls_2400 = get_u16(bytes, 6);
    r.new_mail = get_u16(bytes, 8);
    r.new_comments = get_u16(bytes, 10);
    for (std::size_t i = 0; i < kEarlierRecentCallers; ++i)
        copy_out(bytes, 12 + i * StatsRecord::kCallerEntryBytes, r.recent_callers[i]);
    r.new_answers = get_u16(bytes, 552);
    r.calls_4800 = get_u16(bytes, 554);
    r.calls_9600 = get_u16(bytes, 556);
    r.calls_today = get_u16(bytes, 558);
    copy_out(bytes, 560, r.acknowledgements);
    return r;
}

}  // namespace

// Only a length of exactly 3184 selects the current layout. A file of 3183 bytes is read with the
// earlier offsets, and just its first 660 bytes count.
StatsRecord decode_stats(std::span<const std::uint8_t> file) {
    return stats_layout_of(file.size()) == StatsLayout::Current ? decode_current(file) : decode_earlier(file);
}

// Covers the full 3184 bytes, reserved ones included, so decoding a current file and encoding it
// again gives the same bytes. The length written is also what makes decode_stats choose this
// layout later.
std::array<std::uint8_t, StatsRecord::kSize> encode_stats(const StatsRecord& r) {
    std::array<std::uint8_t, StatsRecord::kSize> bytes{};
    put_u32(bytes, 0, r.total_calls);
    put_u32(bytes, 4, r.calls_300);
    put_u32(bytes, 8, r.calls_1200);
    put_u32(bytes, 12, r.calls_2400);
    put_u32(bytes, 16, r.calls_4800);
    put_u32(bytes, 20, r.calls_9600);
    put_u16(bytes, 24, r.calls_today);
    std::copy(r.reserved.begin(), r.reserved.end(), bytes.begin() + 26);
    put_u16(bytes, 76, r.new_mail);
    put_u16(bytes, 78, r.new_comments);
    put_u16(bytes, 80, r.new_answers);
    put_u16(bytes, 82, r.new_files);
    std::copy(r.acknowledgements.begin(), r.acknowledgements.end(), bytes.begin() + 84);
    for (std::size_t i = 0; i < StatsRecord::kRecentCallers; ++i)
        std::copy(r.recent_callers[i].begin(), r.recent_callers[i].end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(184 + i * StatsRecord::kCallerEntryBytes));
    return bytes;
}

// Loses data when the record holds more than this layout can. The casts keep the low 16 bits, so
// 70000 total calls are stored as 4464, and new_files, reserved and the callers after the first 18
// are dropped.
std::vector<std::uint8_t> encode_earlier_stats(const StatsRecord& r) {
    std::vector<std::uint8_t> bytes(kEarlierSize, 0);
    put_u16(bytes, 0, static_cast<std::uint16_t>(r.total_calls));
    put_u16(bytes, 2, static_cast<std::uint16_t>(r.calls_300));
    put_u16(bytes, 4, static_cast<std::uint16_t>(r.calls_1200));
    put_u16(bytes, 6, static_cast<std::uint16_t>(r.calls_2400));
    put_u16(bytes, 8, r.new_mail);
    put_u16(bytes, 10, r.new_comments);
    for (std::size_t i = 0; i < kEarlierRecentCallers; ++i)
        std::copy(r.recent_callers[i].begin(), r.recent_callers[i].end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(12 + i * StatsRecord::kCallerEntryBytes));
    put_u16(bytes, 552, r.new_answers);
    put_u16(bytes, 554, static_cast<std::uint16_t>(r.calls_4800));
    put_u16(bytes, 556, static_cast<std::uint16_t>(r.calls_9600));
    put_u16(bytes, 558, r.calls_today);
    std::copy(r.acknowledgements.begin(), r.acknowledgements.end(), bytes.begin() + 560);
    return bytes;
}

std::array<std::uint8_t, StatsRecord::kCallerEntryBytes> recent_caller_entry(int port, std::string_view name) {
    std::array<std::uint8_t, StatsRecord::kCallerEntryBytes> entry{};
    // A string_view need not end in a zero, while %s needs a terminated string, hence the bounded
    // copy.
    std::string bounded(name.substr(0, 26));
    char text[StatsRecord::kCallerEntryBytes + 1];
    int length = std::snprintf(text, sizeof text, "%d-%-26.26s", port, bounded.c_str());
    // snprintf returns the length it wanted, which can exceed what fits, and a negative value on
    // error. Port 2 gives 2 + 26 = 28 characters and two NULs; port 100 gives 30, cut to 29 so
    // that a NUL always ends the entry. An error leaves the entry all zeros.
    std::size_t count = std::min<std::size_t>(length < 0 ? 0 : static_cast<std::size_t>(length), entry.size() - 1);
    std::copy(text, text + count, entry.begin());
    return entry;
}

}  // namespace zq::formats
