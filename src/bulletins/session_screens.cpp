/*
 * Builds the short time lines from the node's clock, time limit and call start, with one shared
 * formatter for the durations.
 */
#include "bulletins/session_screens.h"

#include <algorithm>
#include <cinttypes>

#include "io/caller_output.h"
#include "io/text_format.h"
#include "io/time_limit.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/clock.h"

namespace zq::bulletins {

// Negative values become 00:00:00. 3725 seconds give 01:02:05; hours are not wrapped at a day, so
// 360000 seconds give 100:00:00.
std::string clock_text(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(0, seconds);
    // PRId64 supplies the right printf length for a 64-bit integer on each platform.
    return io::format_text("%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void show_time_remaining(Node& node) {
    std::int64_t left = io::check_time_limit(node);
    std::string text = "\r\nTime Remaining: " + clock_text(left);
    if (node.call.caller_level >= kAssistantSysopLevel && node.session.directory_mismatch) text += "  DIRECTORY MISMATCH/7";
    io::put_text(node, text);
    io::new_line(node);
}

void show_time(Node& node) {
    io::put_line(node, "Time is:  " + platform::date_text(node.clock.local_seconds()));
}

void show_connect_time(Node& node) {
    std::int64_t online = node.clock.local_seconds() - node.call.call_start;
    // Kept in the session as well as shown, so both uses carry the same figure.
    node.session.time_online_text = clock_text(online);
    io::put_line(node, "Connect Time: " + node.session.time_online_text);
}

}  // namespace zq::bulletins
