/*
 * Produces the statistics reports a caller can ask for. The call counters and recent callers come
 * from the record already in StatsSources, while the user log, user file and download history are
 * opened afresh and scanned from the start in fixed-size records through open_shared and
 * read_record. The two ranking reports feed every accepted record into a Ranking and print only
 * after the scan; the lists print as they read and stop between pages. All output goes through the
 * dialogue, and each report waits for Enter before it returns, also after an error.
 */
#include "stats/reports.h"

#include <string>

#include "formats/history_record.h"
#include "formats/user_record.h"
#include "io/text_format.h"
#include "platform/clock.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "stats/ranking.h"

namespace zq::stats {

namespace {

constexpr std::int64_t kDay = 86'400;
// The weekly scan cycles through all four marks; quarter_mark uses only places 1 to 3.
constexpr char kMarks[] = {'|', '/', '\\', '-'};

// Drops the error number, since the reports only need to know whether the file could be opened.
std::optional<platform::ShareFile> open_shared(const std::filesystem::path& path) {
    auto opened = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!opened) return std::nullopt;
    return std::move(opened.value());
}

// One whole record, or false at the end of the file (a short read counts as the end).
template <std::size_t N>
bool read_record(platform::ShareFile& file, std::array<std::uint8_t, N>& bytes) {
    // A read error gives false as well, so a scan that hits one ends like a finished one and its
    // report shows what was gathered so far.
    auto got = file.read(bytes);
    return got && got.value() == N;
}

void backspace(io::CallerDialogue& dialogue, const StatsSources& sources) {
    dialogue.put_text(std::string(1, static_cast<char>(sources.backspace)));
}

// The spinning mark of the long scans: backspace and the next of "/", "\" and "-" on each 25th,
// 50th and 75th record, then the count starts again.
void quarter_mark(io::CallerDialogue& dialogue, const StatsSources& sources, int& count) {
    ++count;
    if (count % 25 != 0) return;
    backspace(dialogue, sources);
    dialogue.put_text(std::string(1, kMarks[count / 25]));
    // The caller's counter has to restart here: at 100 the index would be 4, one past the last
    // mark.
    if (count == 75) count = 0;
}

// Prints 20 rows with two rankings side by side. Ranking does not check its index, so left needs
// at least 20 places and right at least offset + 20. Passing the same 40-place ranking twice with
// offset 20 puts places 1 to 20 on the left and 21 to 40 on the right.
void print_ranking_pair(io::CallerDialogue& dialogue, const Ranking& left, const Ranking& right, std::size_t offset) {
    for (std::size_t i = 0; i < 20; ++i) {
        const RankEntry& a = left[i];
        const RankEntry& b = right[i + offset];
        dialogue.put_line(io::format_text("  %-30.30s   %-3d   %-30.30s   %-3d", a.name.c_str(), a.count,
                                          b.name.c_str(), b.count));
    }
}

void week_table(io::CallerDialogue& dialogue, const StatsSources& sources) {
    auto log = open_shared(sources.user_log);
    if (!log) {
        dialogue.put_line("\r\nExtended Statistics Not Available");
        return;
    }
    const auto days = last_week_dates(sources.now);
    std::uint16_t counts[7][3] = {};
    std::array<std::uint8_t, formats::UserLogRecord::kSize> bytes{};
    for (std::uint32_t read = 0; read_record(*log, bytes);) {
        // A mark appears on every eighth record. Record 8 gives mark 0, with nothing to erase yet;
        // record 16 gives mark 1, which first backs over the one before; record 40 gives mark 4
        // and so starts again at "|".
        if (++read % 8 == 0) {
            const std::uint32_t mark = read / 8 - 1;
            if (mark > 0) backspace(dialogue, sources);
            dialogue.put_text(std::string(1, kMarks[mark % 4]));
        }
        const std::string began = formats::UserLogRecord::decode(bytes).began.text();
        // The date is taken from characters 0 to 9 and the hour from 11 and 12, so a shorter text
        // has no complete hour; substr would also throw if the text ended before position 11.
        if (began.size() < 13) continue;
        for (int day = 0; day < 7; ++day) {
            if (!platform::equal_ignoring_case(std::string_view(began).substr(0, 10), std::string_view(days[day]).substr(0, 10)))
                continue;
            const std::string_view hour = std::string_view(began).substr(11, 2);
            // Comparing as text works because the hours have two digits: "07" falls in the first
            // band, "08" and "15" in the second, "16" in the third. Text that is no such hour is
            // counted in the third band too.
            const int band = hour >= "00" && hour <= "07" ? 0 : hour >= "08" && hour <= "15" ? 1 : 2;
            ++counts[day][band];
            // The seven dates are different days, so a record counts for one of them at most.
            break;
        }
    }
    backspace(dialogue, sources);
    dialogue.new_line();
    dialogue.put_line("\r\nCalls for the Last Week:");
    dialogue.set_colour(io::kColourBulletin);
    dialogue.put_line("     Date:              12AM-8AM  8AM-4PM  4PM-12AM   Total");
    for (int day = 0; day < 7; ++day) {
        const int total = counts[day][0] + counts[day][1] + counts[day][2];
        dialogue.put_line(io::format_text("     %11.11s        %5d    %5d     %5d     %5d", days[day].c_str(),
                                          counts[day][0], counts[day][1], counts[day][2], total));
    }
}

std::string recent_caller(const formats::StatsRecord& stats, std::size_t index) {
    const auto& entry = stats.recent_callers[index];
    std::string text;
    for (std::uint8_t byte : entry) {
        if (byte == 0) break;
        text += static_cast<char>(byte);
    }
    // The first two characters of an entry are not part of what is shown. An entry with nothing
    // after them gives an empty text, which prints as a blank column.
    return text.size() > 2 ? text.substr(2) : std::string();
}

void recent_callers(io::CallerDialogue& dialogue, const StatsSources& sources) {
    dialogue.set_colour(io::kColourMenu);
    dialogue.put_line("\r\nMost Recent Callers:");
    dialogue.set_colour(io::kColourBulletin);
    for (std::size_t line = 0; line < 5; ++line) {
        // The fifteen entries run across the rows: 0, 1 and 2 on the first line, 12, 13 and 14 on
        // the last.
        const std::size_t first = line * 3;
        dialogue.put_line(io::format_text("  %-25.25s %-25.25s %-25.25s", recent_caller(sources.stats, first).c_str(),
                                          recent_caller(sources.stats, first + 1).c_str(),
                                          recent_caller(sources.stats, first + 2).c_str()));
    }
}

}  // namespace

std::array<std::string, 7> last_week_dates(std::int64_t now) {
    // Local-epoch days are calendar days: each date is noon of that day, whatever the clock
    // changes in between.
    std::int64_t today = now / kDay;
    // Division rounds toward zero, which is one day too late before the epoch: -1 / 86400 is 0,
    // but that second belongs to day -1. An exact multiple has no remainder and needs no
    // correction.
    if (now % kDay < 0) --today;
    std::array<std::string, 7> dates;
    for (int day = 0; day < 7; ++day) dates[day] = platform::date_text((today - 7 + day) * kDay + kDay / 2);
    return dates;
}

std::uint32_t percent_of(std::uint32_t count, std::uint32_t total) {
    if (total == 0) return 0;
    // Widened before multiplying, as a count above 42,949,672 times 100 no longer fits in 32 bits.
    const std::uint64_t scaled = std::uint64_t{count} * 100;
    return static_cast<std::uint32_t>(scaled / total + (scaled % total > 50 ? 1 : 0));
}

void call_statistics(io::CallerDialogue& dialogue, const StatsSources& sources) {
    const formats::StatsRecord& stats = sources.stats;
    // Without any calls there is nothing to take a percentage of, so the weekly table and the
    // recent callers are left out as well.
    if (stats.total_calls == 0) {
        dialogue.put_line("   Unable to Calculate at this Time.");
        dialogue.wait_for_enter();
        return;
    }
    dialogue.set_colour(io::kColourMenu);
    dialogue.put_line("Baud Rate Statistics:");
    dialogue.set_colour(io::kColourBulletin);
    dialogue.put_line(io::format_text("   Total Number of Callers: %u", stats.total_calls));
    const struct {
        const char* rate;
        std::uint32_t count;
    } rates[] = {{"9600", stats.calls_9600}, {"4800", stats.calls_4800}, {"2400", stats.calls_2400},
                 {"1200", stats.calls_1200}, {" 300", stats.calls_300}};
    for (const auto& rate : rates)
        dialogue.put_line(io::format_text("   Calls at %s Baud:       %5lu;  Percent of Calls: %02lu", rate.rate,
                                          static_cast<unsigned long>(rate.count),
                                          static_cast<unsigned long>(percent_of(rate.count, stats.total_calls))));
    dialogue.set_colour(io::kColourMenu);
    week_table(dialogue, sources);
    recent_callers(dialogue, sources);
    dialogue.wait_for_enter();
}

void recent_caller_list(io::CallerDialogue& dialogue, const StatsSources& sources) {
    auto log = open_shared(sources.user_log);
    std::error_code error;
    // The size has to be asked for before error is tested, since that call sets it. A failed call
    // returns the largest value rather than 0, so the size alone would not show the failure. An
    // empty log is reported like a missing one.
    if (!log || std::filesystem::file_size(sources.user_log, error) == 0 || error) {
        dialogue.put_line("User log not available");
        dialogue.wait_for_enter();
        return;
    }
    dialogue.set_colour(io::kColourListing3);
    std::array<std::uint8_t, formats::UserLogRecord::kSize> bytes{};
    bool whole = true;
    while (whole && dialogue.connected()) {
        dialogue.clear_screen();
        dialogue.put_line("Date/Time on:          Time Used: Baud Rate: Name:  City:");
        dialogue.set_colour(io::kColourMail);
        for (int counted = 0; counted < 20;) {
            whole = read_record(*log, bytes);
            if (!whole) break;
            const auto record = formats::UserLogRecord::decode(bytes);
            const std::string name = record.name.text();
            if (name.empty()) continue;
            // Counted before the next test, so a record with a short name or "NO NAME" uses up one
            // of the 20 places without being printed, and a page can show fewer lines. Records
            // with an empty name use no place.
            ++counted;
            if (name.size() <= 5 || name == "NO NAME") continue;
            dialogue.put_line(io::format_text("%.30s %.30s %.10s %.30s %.20s", record.began.text().c_str(),
                                              record.time_online.text().c_str(), record.rate.text().c_str(),
                                              name.c_str(), record.city.text().c_str()));
        }
        // At the end of the log there is no further page, so the question is not asked.
        if (!whole) break;
        dialogue.set_colour(io::kColourListing3);
        // Only "N" ends the list here; a lost connection is noticed by the loop condition before
        // the next page.
        const char answer = dialogue.ask_yes_no("Continue (Y/N)? ");
        dialogue.new_line();
        if (answer == 'N') break;
    }
    dialogue.set_colour(io::kColourMenu);
    dialogue.wait_for_enter();
}

void member_list(io::CallerDialogue& dialogue, const StatsSources& sources, std::string_view name) {
    auto users = open_shared(sources.user_file);
    if (!users) {
        dialogue.put_line("Error Reading User File or File in Use - Abort.");
        dialogue.wait_for_enter();
        return;
    }
    const bool listing = name.empty();
    std::error_code error;
    const auto size = std::filesystem::file_size(sources.user_file, error);
    const int page_size = sources.local_session ? 8 : 11;
    formats::UserRecord caller;
    // A blank record is given the caller's conference bytes so that member_of can test the caller
    // the same way as each member. Below, a conference is printed only if both belong to it.
    caller.conferences = sources.caller_conferences;
    dialogue.start_listing();

    std::array<std::uint8_t, formats::UserRecord::kSize> bytes{};
    std::uint32_t shown = 0;
    std::uint64_t offset = 0;
    bool at_end = false, stopped = false, found = false, first_page = true;
    while (!at_end && !stopped && !found && dialogue.connected()) {
        if (listing || first_page) {
            dialogue.set_colour(io::kColourBulletin);
            dialogue.clear_screen();
            dialogue.put_line("            Level/Name/Laston/Uploads/Downloads/Location");
            dialogue.put_line("                  Conferences caller is member of");
            dialogue.set_colour(io::kColourMail);
        }
        first_page = false;
        for (int on_page = 0; on_page < page_size && !found;) {
            if (!read_record(*users, bytes)) {
                at_end = true;
                break;
            }
            // Counts every record read, shown or not, so that it can be compared with the file
            // size after the page.
            offset += bytes.size();
            const auto member = formats::UserRecord::decode(bytes);
            const std::string member_name = member.name.text();
            // A listing passes over records of level 0. A search compares the name alone, with
            // case, and can therefore also show a member of level 0.
            if (listing ? member.level == 0 : member_name != name) continue;
            found = !listing;
            ++on_page;
            ++shown;
            dialogue.set_colour(io::kColourListing1);
            dialogue.put_line(io::format_text("%2d %.20s %03d/%03d %.29s, %.20s  ", member.level,
                                              platform::date_text(member.last_call).c_str(), member.uploads,
                                              member.downloads, member_name.c_str(), member.city.text().c_str()));
            dialogue.set_colour(io::kColourListing2);
            std::string line = io::format_text("%29.29s  Conferences: ", member_name.c_str());
            bool any = false;
            for (int k = 1; k <= formats::UserRecord::kConferences; ++k) {
                if (!member.member_of(k) || !caller.member_of(k)) continue;
                line += io::format_text("%d ", k);
                any = true;
            }
            line += any ? " " : "None.";
            dialogue.put_line(line);
        }
        // Asks only while records remain. When the last record also fills the page, offset has
        // reached size and the listing ends without a question or another empty page. If the size
        // could not be read, neither branch applies, and the pages follow one another until a read
        // fails.
        if (listing && !at_end && !error && offset < size) {
            dialogue.set_colour(io::kColourBulletin);
            const char answer = dialogue.ask_yes_no("Continue (Y/N)? ");
            dialogue.new_line();
            stopped = answer == 'N';
        } else if (listing && offset >= size) {
            at_end = true;
        }
    }
    dialogue.set_colour(io::kColourListing3);
    // A listing that was stopped has not seen the whole file, so its count is not given as the
    // total.
    if (listing && !stopped) dialogue.put_line(io::format_text("%u Users Registered.", shown));
    dialogue.wait_for_enter();
}

void popular_downloads(io::CallerDialogue& dialogue, const StatsSources& sources) {
    // Forty places, because the print-out fills two columns of 20 from this one ranking.
    Ranking files(40, formats::HistoryRecord::kNameWidth);
    auto history = open_shared(sources.history);
    if (!history) {
        dialogue.put_line("Error Reading File or File in Use - Abort.");
        dialogue.wait_for_enter();
        return;
    }
    dialogue.put_text("Searching...");
    std::array<std::uint8_t, formats::HistoryRecord::kSize> bytes{};
    int marks = 0;
    while (read_record(*history, bytes)) {
        quarter_mark(dialogue, sources, marks);
        const auto record = formats::HistoryRecord::decode(bytes);
        if (!record) break;   // the end-of-data mark
        files.offer(record->name, record->count);
    }
    dialogue.set_colour(io::kColourListing3);
    // Backs over the last mark or, if fewer than 25 records were read, over the final dot of
    // "Searching...".
    backspace(dialogue, sources);
    dialogue.new_line();
    dialogue.put_line("  Most Downloaded Files: ");
    dialogue.set_colour(io::kColourListing2);
    print_ranking_pair(dialogue, files, files, 20);
    dialogue.wait_for_enter();
}

void top_transferrers(io::CallerDialogue& dialogue, const StatsSources& sources) {
    // Both rankings are filled in a single pass over the user file, and each orders the members by
    // its own count.
    Ranking downloaders(20, 28);
    Ranking uploaders(20, 28);
    auto users = open_shared(sources.user_file);
    if (!users) {
        dialogue.put_line("Error Reading User File or File in Use - Abort.");
        dialogue.wait_for_enter();
        return;
    }
    dialogue.put_text("Searching...");
    std::array<std::uint8_t, formats::UserRecord::kSize> bytes{};
    int marks = 0;
    for (;;) {
        dialogue.set_colour(io::kColourBulletin);
        if (!read_record(*users, bytes)) break;
        const auto member = formats::UserRecord::decode(bytes);
        const std::string name = member.name.text();
        // A name as long as its whole field ends the scan, not just this record; the rankings then
        // hold the members before it.
        if (name.size() >= formats::UserRecord::kNameSize) break;
        // Records of level 0 are left out of both rankings, as in the member listing, and do not
        // advance the spinning mark.
        if (member.level == 0) continue;
        downloaders.offer(name, member.downloads);
        uploaders.offer(name, member.uploads);
        quarter_mark(dialogue, sources, marks);
    }
    dialogue.set_colour(io::kColourListing3);
    backspace(dialogue, sources);
    dialogue.new_line();
    dialogue.put_line("  Top Downloaders:                       Top Uploaders:");
    dialogue.set_colour(io::kColourListing2);
    print_ranking_pair(dialogue, downloaders, uploaders, 0);
    dialogue.wait_for_enter();
}

}  // namespace zq::stats
