#pragma once
// The statistics reports: read-only views of the shared files (STATS.BBS as last read, the user
// log, the user file and HISTORY.DNL), computed on the spot. Every file is opened read-only with
// deny-none sharing and read one record at a time, so other nodes keep writing while a report
// runs; a file that cannot be opened ends its report with a message. Every report ends with
// "Depress [Enter]". Every text taken from a file is printed cut to its field's width.
#include <array>
#include <cstdint>
#include <filesystem>

#include "formats/stats_file.h"
#include "io/caller_dialogue.h"

namespace zq::stats {

// What the reports read, and who is looking.
struct StatsSources {
    formats::StatsRecord stats;            // counters and recent callers as read_stats left them
    std::filesystem::path user_log;        // ZQ-BBS.LOG
    std::filesystem::path user_file;
    std::filesystem::path history;         // HISTORY.DNL
    std::int64_t now = 0;                  // local-epoch seconds
    std::array<std::uint8_t, 3> caller_conferences{};
    int caller_level = 0;
    bool local_session = false;
    std::uint8_t backspace = 8;
};

// The 24-character date texts of the seven calendar days before the day of now, oldest first.
std::array<std::string, 7> last_week_dates(std::int64_t now);
// count * 100 / total in whole numbers, plus 1 when the remainder is above 50.
std::uint32_t percent_of(std::uint32_t count, std::uint32_t total);

void call_statistics(io::CallerDialogue& dialogue, const StatsSources& sources);       // C
void recent_caller_list(io::CallerDialogue& dialogue, const StatsSources& sources);    // R
// L with an empty name lists the members; F with a name shows the member of exactly that name.
void member_list(io::CallerDialogue& dialogue, const StatsSources& sources, std::string_view name);
void popular_downloads(io::CallerDialogue& dialogue, const StatsSources& sources);     // P
void top_transferrers(io::CallerDialogue& dialogue, const StatsSources& sources);      // T

}  // namespace zq::stats
