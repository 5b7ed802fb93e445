/*
 * Warns the caller, then ends the call and the program once the daily hour has come, in two
 * separate checks: the first stores warning_time and returns, a later one finds it set and goes on
 * to log off, record and exit.
 */
#include "core/timed_event.h"

#include "core/call_records.h"
#include "core/logoff.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/clock.h"

namespace zq::core {
namespace {
constexpr std::int64_t kWarningSeconds = 180;
}

bool timed_event_due(Node& node) {
    TimedEventState& event = node.session.timed_event;
    int hour = platform::calendar(node.clock.local_seconds()).hour;
    if (!event.armed && hour < node.config.auto_exit_hour) event.armed = true;
    return event.armed && hour >= node.config.auto_exit_hour;
}

void check_timed_event(Node& node) {
    if (!timed_event_due(node)) return;
    TimedEventState& event = node.session.timed_event;
    std::int64_t now = node.clock.local_seconds();
    if (event.warning_time == 0) {
        event.warning_time = now;
        io::put_char(node, 7);
        io::put_line(node, "Warning: System Shutdown in Three Minutes for Timed Event");
        io::put_text(node, io::kEnterPrompt);
        io::get_key(node, io::KeyMode::Wait);
        io::new_line(node);
        return;
    }
    // A check exactly 180 seconds after the warning still lets the call go on; 181 ends it. The
    // time is compared at these checks alone, so nothing cuts in between two prompts.
    if (now - event.warning_time <= kWarningSeconds) return;
    io::put_char(node, 7);
    io::put_line(node, "System Shutdown Time Reached");
    io::flush_output(node);
    node.clock.sleep_ms(1000);
    logoff(node);
    // The call ends here rather than in the session loop: it must still be counted and logged.
    record_call_end(node);
    exit_auto(node);
}

}  // namespace zq::core
