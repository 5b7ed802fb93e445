/*
 * Builds the caller's status screen from the node's own copies of the user record, configuration,
 * call state and statistics, changing none of them itself. caller_status sends label and value
 * pairs through show, with the level limits looked up by level_value. It ends with a note on the
 * sysop, decided by sysop_is_available: the console switch comes first, then the configured hours
 * through sysop_available_by_time.
 */
#include "bulletins/caller_status.h"

#include <array>
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "bulletins/session_screens.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/chat_file.h"
#include "node/node.h"
#include "platform/clock.h"

namespace zq::bulletins {
namespace {

void show(Node& node, std::string_view label, const std::string& value) {
    io::set_colour(node, io::kColourMail);
    io::put_text(node, label);
    io::set_colour(node, io::kColourListing3);
    io::put_line(node, value);
}

// Out-of-range indexes are clamped instead of refused: -1 reads as "300  Baud", and 5 or 6, which
// are valid line rates of 19200 and 38400, read as "9600 Baud".
std::string rate_text(int rate_index) {
    static constexpr std::array<std::string_view, 5> kRates{"300  Baud", "1200 Baud", "2400 Baud", "4800 Baud",
                                                           "9600 Baud"};
    if (rate_index < 0) rate_index = 0;
    return std::string(kRates[static_cast<std::size_t>(std::min(rate_index, 4))]);
}

// Levels count from 1 while the array counts from 0, so level 3 reads element 2. A level outside
// the table gets the limits of level 1, which keeps the index in bounds.
int level_value(const std::array<std::int16_t, core::kLevelCount>& values, int level) {
    if (level < 1 || level > static_cast<int>(core::kLevelCount)) level = 1;
    return values[static_cast<std::size_t>(level - 1)];
}

}  // namespace

// Times are compared as hour * 100 + minute. With 900 to 1700, 1700 is inside and 1701 is not.
// With 2200 to 600 the window crosses midnight, so one bound is enough: 2330 passes the start
// test, 130 passes the stop test and 1200 fails both.
bool sysop_available_by_time(const core::BbsConfig& config, int hhmm) {
    int start = config.sysop_available_start;
    int stop = config.sysop_available_stop;
    if (start == stop) return false;
    if (start < stop) return hhmm >= start && hhmm <= stop;
    return hhmm >= start || hhmm <= stop;
}

bool sysop_is_available(Node& node) {
    if (node.console.sysop_available) return true;
    platform::CalendarTime now = platform::calendar(node.clock.local_seconds());
    // 14:05 becomes 1405, the same form that sysop_available_by_time compares with the configured
    // start and stop.
    return sysop_available_by_time(node.config, now.hour * 100 + now.minute);
}

void caller_status(Node& node) {
    if (!io::caller_connected(node)) return io::wait_for_enter(node);
    const formats::UserRecord& record = node.user.record;
    const core::BbsConfig& config = node.config;
    int level = node.call.caller_level;
    io::new_line(node);
    show(node, "Connected at:            ", rate_text(node.call.rate_index));
    show(node, "Caller:                  ", node.call.caller_name);
    show(node, "Access Level:            ", io::format_text("%u", static_cast<unsigned>(level)));
    if (config.subscription_board) {
        // The date is formatted into the label and the value is empty, so the whole line appears
        // in the label colour.
        show(node, io::format_text("Subscription Expires:    %02d/%02d/%02d", record.expiry_month, record.expiry_day,
                                   record.expiry_year),
             "");
    }
    // The format pads or cuts the text to exactly 24 characters.
    show(node, "Last on:                 ", io::format_text("%-24.24s", node.session.last_call_text.c_str()));
    std::string conferences;
    // Conference numbers start at 1. A member of 1, 3 and 7 sees "1 3 7", with the blank put
    // before every number but the first; a member of none gets no line at all.
    for (int k = 1; k <= formats::UserRecord::kConferences; ++k)
        if (record.member_of(k)) conferences += io::format_text(conferences.empty() ? "%d" : " %d", k);
    if (!conferences.empty()) show(node, "Member of Conference(s): ", conferences);
    show(node, "You are Caller Number:   ", io::format_text("%u", node.stats.record.total_calls));
    show(node, "Number of Uploads:       ", std::to_string(record.uploads));
    show(node, "Number of Downloads:     ", std::to_string(record.downloads));
    show(node, "Max Dnlds Per Upld:      ", std::to_string(level_value(config.level_transfer_ratio, level)));
    show(node, "Max Dnld KB Per Day:     ", std::to_string(level_value(config.level_daily_kb, level)));
    show(node, "Number of Calls Today:   ", std::to_string(record.calls_today));
    show(node, "Maximum Calls per Day:   ", std::to_string(level_value(config.level_calls_per_day, level)));
    for (int line = 1; line <= 8; ++line) {
        // The caller's own line is skipped, and a line for which caller_on_port gives no name is
        // left out.
        if (line == config.modem_port) continue;
        if (auto name = chat::caller_on_port(node, line))
            show(node, io::format_text("Caller on Node %d:        ", line), *name);
    }
    show_time(node);
    show_connect_time(node);
    io::new_line(node);
    if (sysop_is_available(node)) {
        io::set_colour(node, io::kColourMail);
        io::put_line(node, "Sysop is Available");
    }
    io::wait_for_enter(node);
}

}  // namespace zq::bulletins
