#include "formats/stats_file.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace zq::formats {

namespace {

// Reads that run past the end of a short file give zeros.
std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) return 0;
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) return 0;
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void copy_out(std::span<const std::uint8_t> bytes, std::size_t offset, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = offset + i < bytes.size() ? bytes[offset + i] : 0;
}

void put16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

StatsRecord decode_current(std::span<const std::uint8_t> bytes) {
    StatsRecord r;
    r.total_calls = get32(bytes, 0);
    r.calls_300 = get32(bytes, 4);
    r.calls_1200 = get32(bytes, 8);
    r.calls_2400 = get32(bytes, 12);
    r.calls_4800 = get32(bytes, 16);
    r.calls_9600 = get32(bytes, 20);
    r.calls_today = get16(bytes, 24);
    copy_out(bytes, 26, r.reserved);
    r.new_mail = get16(bytes, 76);
    r.new_comments = get16(bytes, 78);
    r.new_answers = get16(bytes, 80);
    r.new_files = get16(bytes, 82);
    copy_out(bytes, 84, r.acknowledgements);
    for (std::size_t i = 0; i < StatsRecord::kRecentCallers; ++i)
        copy_out(bytes, 184 + i * StatsRecord::kCallerEntryBytes, r.recent_callers[i]);
    return r;
}

StatsRecord decode_earlier(std::span<const std::uint8_t> bytes) {
    StatsRecord r;
    r.total_calls = get16(bytes, 0);
    r.calls_300 = get16(bytes, 2);
    r.calls_1200 = get16(bytes, 4);
    r.calls_2400 = get16(bytes, 6);
    r.new_mail = get16(bytes, 8);
    r.new_comments = get16(bytes, 10);
    for (std::size_t i = 0; i < kEarlierRecentCallers; ++i)
        copy_out(bytes, 12 + i * StatsRecord::kCallerEntryBytes, r.recent_callers[i]);
    r.new_answers = get16(bytes, 552);
    r.calls_4800 = get16(bytes, 554);
    r.calls_9600 = get16(bytes, 556);
    if (bytes.size() > 558) {
        r.calls_today = get16(bytes, 558);
        copy_out(bytes, 560, r.acknowledgements);
    }
    return r;
}

}  // namespace

StatsRecord decode_stats(std::span<const std::uint8_t> file) {
    return stats_layout_of(file.size()) == StatsLayout::Current ? decode_current(file) : decode_earlier(file);
}

std::array<std::uint8_t, StatsRecord::kSize> encode_stats(const StatsRecord& r) {
    std::array<std::uint8_t, StatsRecord::kSize> bytes{};
    put32(bytes, 0, r.total_calls);
    put32(bytes, 4, r.calls_300);
    put32(bytes, 8, r.calls_1200);
    put32(bytes, 12, r.calls_2400);
    put32(bytes, 16, r.calls_4800);
    put32(bytes, 20, r.calls_9600);
    put16(bytes, 24, r.calls_today);
    std::copy(r.reserved.begin(), r.reserved.end(), bytes.begin() + 26);
    put16(bytes, 76, r.new_mail);
    put16(bytes, 78, r.new_comments);
    put16(bytes, 80, r.new_answers);
    put16(bytes, 82, r.new_files);
    std::copy(r.acknowledgements.begin(), r.acknowledgements.end(), bytes.begin() + 84);
    for (std::size_t i = 0; i < StatsRecord::kRecentCallers; ++i)
        std::copy(r.recent_callers[i].begin(), r.recent_callers[i].end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(184 + i * StatsRecord::kCallerEntryBytes));
    return bytes;
}

std::vector<std::uint8_t> encode_earlier_stats(const StatsRecord& r) {
    std::vector<std::uint8_t> bytes(kEarlierSize, 0);
    put16(bytes, 0, static_cast<std::uint16_t>(r.total_calls));
    put16(bytes, 2, static_cast<std::uint16_t>(r.calls_300));
    put16(bytes, 4, static_cast<std::uint16_t>(r.calls_1200));
    put16(bytes, 6, static_cast<std::uint16_t>(r.calls_2400));
    put16(bytes, 8, r.new_mail);
    put16(bytes, 10, r.new_comments);
    for (std::size_t i = 0; i < kEarlierRecentCallers; ++i)
        std::copy(r.recent_callers[i].begin(), r.recent_callers[i].end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(12 + i * StatsRecord::kCallerEntryBytes));
    put16(bytes, 552, r.new_answers);
    put16(bytes, 554, static_cast<std::uint16_t>(r.calls_4800));
    put16(bytes, 556, static_cast<std::uint16_t>(r.calls_9600));
    put16(bytes, 558, r.calls_today);
    std::copy(r.acknowledgements.begin(), r.acknowledgements.end(), bytes.begin() + 560);
    return bytes;
}

std::array<std::uint8_t, StatsRecord::kCallerEntryBytes> recent_caller_entry(int port, std::string_view name) {
    std::array<std::uint8_t, StatsRecord::kCallerEntryBytes> entry{};
    std::string bounded(name.substr(0, 26));
    char text[StatsRecord::kCallerEntryBytes + 1];
    int length = std::snprintf(text, sizeof text, "%d-%-26.26s", port, bounded.c_str());
    std::size_t count = std::min<std::size_t>(length < 0 ? 0 : static_cast<std::size_t>(length), entry.size() - 1);
    std::copy(text, text + count, entry.begin());
    return entry;
}

}  // namespace zq::formats
