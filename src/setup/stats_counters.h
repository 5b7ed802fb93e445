#pragma once
// The six call counters the setup program shows and edits, kept in the board's statistics file.
// The file comes in two layouts told apart by its length (formats/stats_file.h): the board's
// 3184-byte layout with 32-bit counters, and the earlier one with 16-bit counters. Both are read
// and written in the layout the file has, so the board's recent callers, flags and
// acknowledgements are never overwritten.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/stats_file.h"
#include "setup/setup_fields.h"

namespace zq::setup {

inline constexpr const char* kStatsFileName = "STATS.BBS";
inline constexpr std::size_t kNewStatsFileBytes = 558;

struct StatsCounters {
    std::array<std::uint32_t, kCounterCount> values{};   // total, 300, 1200, 2400, 4800, 9600
    formats::StatsLayout layout = formats::StatsLayout::Earlier;
};

// The counters of the file; zeros in the earlier layout when it cannot be read.
StatsCounters read_stats_counters(const std::filesystem::path& path);

// A new board's file: 558 zero bytes, made only when none exists. 0 or a DOS error number.
int create_stats_file_if_missing(const std::filesystem::path& path);

// The largest value a counter of that layout holds.
std::uint32_t counter_maximum(formats::StatsLayout layout);

// Writes the counters whose text differs from as_read (or that lie past the end of the file; a
// missing file is made only when a counter changed)
// in the layout the file has now: a node may have rewritten it since it was read, and counters
// nobody touched keep the calls the nodes counted meanwhile. A file shorter than 560 bytes is
// given its calls-today field (zero). A counter's value is the digits its text starts with.
// 0 or a DOS error number.
int write_stats_counters(const std::filesystem::path& path, const std::array<std::string, kCounterCount>& texts,
                         const std::array<std::string, kCounterCount>& as_read);

}  // namespace zq::setup
