/*
 * Moves the six call counters between the statistics file and the setup program. Reading picks the
 * layout from the file's length and decodes the counters; writing measures the file again, because
 * its layout decides the offset, width and upper limit of each counter. Only single fields are
 * written in place, never a whole record, which leaves the rest of the file as other programs keep
 * it. The functions that write return 0 or the first error they meet.
 */
#include "setup/stats_counters.h"

#include <algorithm>
#include <vector>

#include "platform/share_file.h"

namespace zq::setup {
namespace {

constexpr std::size_t kCallsTodayOffset = 558;

constexpr std::array<std::size_t, kCounterCount> kCurrentOffsets{0, 4, 8, 12, 16, 20};
// Same counter order as the current layout, but two bytes each and not contiguous: the last two
// lie at 554 and 556, so they end at byte 558, exactly the length of a newly made file.
constexpr std::array<std::size_t, kCounterCount> kEarlierOffsets{0, 2, 4, 6, 554, 556};

// Clamping keeps a large number from wrapping when it is narrowed: "70000" is stored as 65535 in a
// 16-bit counter, not as 4464.
std::uint32_t counter_value(const std::string& text, std::uint32_t maximum) {
    const std::int64_t value = read_field_number(text);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, maximum));
}

int write_at(platform::ShareFile& file, std::size_t offset, std::span<const std::uint8_t> bytes) {
    auto moved = file.seek(static_cast<std::int64_t>(offset), platform::Origin::Begin);
    if (!moved) return moved.error();
    auto written = file.write(bytes);
    return written ? 0 : written.error();
}

}  // namespace

std::uint32_t counter_maximum(formats::StatsLayout layout) {
    return layout == formats::StatsLayout::Current ? 0xFFFFFFFFu : 0xFFFFu;
}

StatsCounters read_stats_counters(const std::filesystem::path& path) {
    StatsCounters counters;
    auto file = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!file) return counters;
    auto size = file->size();
    if (!size) return counters;
    counters.layout = formats::stats_layout_of(static_cast<std::size_t>(*size));
    // The earlier layout's counters lie in its first 660 bytes; reading no more also keeps a long
    // file of that layout from passing for the current one.
    const std::size_t wanted = counters.layout == formats::StatsLayout::Current ? formats::StatsRecord::kSize
                                                                                : formats::kEarlierSize;
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(static_cast<std::size_t>(*size), wanted));
    auto got = file->read(bytes);
    // From here on a failure gives zeros in the layout already found, not in the default one.
    if (!got) return counters;
    bytes.resize(*got);
    const formats::StatsRecord record = formats::decode_stats(bytes);
    counters.values = {record.total_calls, record.calls_300,  record.calls_1200,
                       record.calls_2400,  record.calls_4800, record.calls_9600};
    return counters;
}

int create_stats_file_if_missing(const std::filesystem::path& path) {
    std::error_code status;
    if (std::filesystem::exists(path, status)) return 0;
    // The file can appear between the check above and this open, so its size is looked at once
    // more, with other writers shut out, before any zeros go in.
    auto file = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyWrite,
                                            platform::Create::IfMissing});
    if (!file) return file.error();
    auto size = file->size();
    if (!size) return size.error();
    if (*size != 0) return 0;   // made by another program meanwhile
    const std::vector<std::uint8_t> zeros(kNewStatsFileBytes, 0);
    auto written = file->write(zeros);
    if (!written) return written.error();
    return file->close();
}

int write_stats_counters(const std::filesystem::path& path, const std::array<std::string, kCounterCount>& texts,
                         const std::array<std::string, kCounterCount>& as_read) {
    std::error_code status;
    if (texts == as_read && !std::filesystem::exists(path, status)) return 0;   // nothing to keep
    auto file = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyWrite,
                                            platform::Create::IfMissing});
    if (!file) return file.error();
    auto size = file->size();
    if (!size) return size.error();
    const auto file_size = static_cast<std::size_t>(*size);
    const formats::StatsLayout layout = formats::stats_layout_of(file_size);
    const bool wide = layout == formats::StatsLayout::Current;
    const auto& offsets = wide ? kCurrentOffsets : kEarlierOffsets;
    const std::size_t width = wide ? 4 : 2;
    for (std::size_t counter = 0; counter < kCounterCount; ++counter) {
        // An untouched counter is skipped only if it lies wholly inside the file. In an empty file
        // all six are written; in one of 558 bytes the last ends at 556 + 2 = 558 and is skipped.
        if (texts[counter] == as_read[counter] && offsets[counter] + width <= file_size) continue;
        const std::uint32_t value = counter_value(texts[counter], counter_maximum(layout));
        std::array<std::uint8_t, 4> bytes{};
        // Low byte first: 300 becomes 2C 01, followed by two zero bytes in the wide layout.
        for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        if (int error = write_at(*file, offsets[counter], std::span<const std::uint8_t>(bytes).first(width))) {
            return error;
        }
    }
    // Uses the length measured before the counters were written, so a 558-byte file grows to 560
    // even when no counter changed.
    if (!wide && file_size < kCallsTodayOffset + 2) {
        const std::array<std::uint8_t, 2> zero{};
        if (int error = write_at(*file, kCallsTodayOffset, zero)) return error;
    }
    return file->close();
}

}  // namespace zq::setup
