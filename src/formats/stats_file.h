#pragma once
// STATS.BBS: the call counters, the recent callers and the four system indicators that all
// nodes share, with one acknowledgement byte per node.
//
// Current layout, 3184 bytes, little-endian:
//   offset  width  field
//   0       4      total calls
//   4       4      calls at 300 bit/s
//   8       4      calls at 1200 bit/s
//   12      4      calls at 2400 bit/s
//   16      4      calls at 4800 bit/s
//   20      4      calls at 9600 bit/s and faster
//   24      2      calls today
//   26      50     reserved (kept as read)
//   76      2      new-mail flag
//   78      2      new-comments flag
//   80      2      new-answers flag
//   82      2      new-files flag
//   84      100    acknowledgement byte of node 1..100
//   184     3000   recent callers: 100 entries of 30 bytes, newest first, "%d-%-26.26s" NUL-padded
//
// Earlier layout, any other length (the setup program's counters), 16-bit numbers:
//   0 total, 2 at 300, 4 at 1200, 6 at 2400, 8 new-mail flag, 10 new-comments flag,
//   12 recent callers (18 entries of 30 bytes), 552 new-answers flag, 554 at 4800, 556 at 9600,
//   558 calls today (when the file is longer than 558 bytes), 560 acknowledgement bytes.
// Fields that lie past the end of a short file read as zero.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zq::formats {

// Acknowledgement bits in a node's byte: the sysop has seen what the flag announced.
inline constexpr std::uint8_t kForgetComments = 1;
inline constexpr std::uint8_t kForgetAnswers = 2;
inline constexpr std::uint8_t kForgetMail = 4;
inline constexpr std::uint8_t kForgetFiles = 8;

enum class StatsLayout { Current, Earlier };

struct StatsRecord {
    static constexpr std::size_t kSize = 3184;
    static constexpr std::size_t kNodes = 100;
    static constexpr std::size_t kRecentCallers = 100;
    static constexpr std::size_t kCallerEntryBytes = 30;
    static constexpr std::size_t kReservedBytes = 50;

    std::uint32_t total_calls = 0;
    std::uint32_t calls_300 = 0;
    std::uint32_t calls_1200 = 0;
    std::uint32_t calls_2400 = 0;
    std::uint32_t calls_4800 = 0;
    std::uint32_t calls_9600 = 0;
    std::uint16_t calls_today = 0;
    std::array<std::uint8_t, kReservedBytes> reserved{};
    std::uint16_t new_mail = 0;
    std::uint16_t new_comments = 0;
    std::uint16_t new_answers = 0;
    std::uint16_t new_files = 0;
    std::array<std::uint8_t, kNodes> acknowledgements{};
    std::array<std::array<std::uint8_t, kCallerEntryBytes>, kRecentCallers> recent_callers{};

    bool operator==(const StatsRecord&) const = default;
};

inline constexpr std::size_t kEarlierRecentCallers = 18;
inline constexpr std::size_t kEarlierSize = 660;   // the earlier layout with all its acknowledgement bytes

// The layout a file of this length holds.
inline StatsLayout stats_layout_of(std::size_t file_size) {
    return file_size == StatsRecord::kSize ? StatsLayout::Current : StatsLayout::Earlier;
}
// Where the acknowledgement bytes lie in a file of that layout.
inline std::size_t acknowledgement_offset(StatsLayout layout) {
    return layout == StatsLayout::Current ? 84 : 560;
}

// Decodes a whole file in the layout its length gives.
StatsRecord decode_stats(std::span<const std::uint8_t> file);
std::array<std::uint8_t, StatsRecord::kSize> encode_stats(const StatsRecord& record);
// The earlier layout (counters cut to 16 bits, the first 18 recent callers), 660 bytes.
std::vector<std::uint8_t> encode_earlier_stats(const StatsRecord& record);

// A recent-callers entry: "%d-%-26.26s" (serial port, name), NUL-padded to 30 bytes.
std::array<std::uint8_t, StatsRecord::kCallerEntryBytes> recent_caller_entry(int port, std::string_view name);

}  // namespace zq::formats
