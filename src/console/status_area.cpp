/*
 * Paints the sysop's status rows at the bottom of the local screen and runs the shutdown for a
 * timed event. status_area_show() first checks the event, which may ask the caller for input or
 * end the program, and then draws; status_area_draw() just paints. Each drawing rebuilds the whole
 * area from the node's call, user, configuration and console state, so nothing needs to be erased
 * field by field. The timed exit takes at least two passes, one to warn and a later one to shut
 * down, linked by the warning time kept in the session.
 */
#include "console/status_area.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bulletins/caller_status.h"
#include "core/call_records.h"
#include "core/modem_control.h"
#include "core/timed_event.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "node/console_poll.h"
#include "node/exit.h"
#include "node/node.h"
#include "node/system_services.h"
#include "platform/clock.h"
#include "users/user_file.h"

namespace zq::console {

namespace {
constexpr std::uint8_t kDoubleLine = 0xCD;
constexpr std::uint8_t kDoubleBar = 0xBA;
constexpr std::uint8_t kTeeDown = 0xCB;
constexpr std::uint8_t kTeeUp = 0xCA;
constexpr int kDivider = 39;
// Column of the joint drawn in the top line while the node waits for a call.
constexpr int kWaitingFrame = 50;
constexpr std::int64_t kWarningSeconds = 180;
constexpr std::int64_t kShutdownPauseMs = 3000;
// The fields are as wide as the row leaves them: larger figures are shown at their maximum.
constexpr long kMaxMemoryKb = 999;
constexpr long kMaxDiskKb = 99999;
// 99:59:59, the largest time that fits two digits for the hours.
constexpr std::int64_t kMaxShownSeconds = 99 * 3600 + 59 * 60 + 59;

// Text beyond 95 characters is cut off. The values go to snprintf unchecked, so they must match
// the format: a std::string has to be passed as c_str().
std::string printed(const char* format, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string hours_minutes_seconds(std::int64_t seconds) {
    // A negative time, such as an allowance already used up, shows as 00:00:00; 3725 gives
    // 01:02:05.
    seconds = std::clamp<std::int64_t>(seconds, 0, kMaxShownSeconds);
    return printed("%02.2ld:%02.2ld:%02.2ld ", static_cast<long>(seconds / 3600), static_cast<long>(seconds / 60 % 60),
                   static_cast<long>(seconds % 60));
}

// The host's available memory, in the place the free DOS memory had.
long free_memory_kb() {
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    // Whole groups of 1024 pages and the rest are converted separately, which avoids the large
    // product of pages and page size. For 1000000 pages of 4096 bytes: 976 * 4096 + 576 * 4096 /
    // 1024 = 4000000 KB, shown as 999.
    return std::min<long>(kMaxMemoryKb, pages / 1024 * page_size + pages % 1024 * page_size / 1024);
}

long free_disk_kb(const Node& node, const std::string& dos_path) {
    // An unset path and a failed statvfs both show as 0, the same as a full disk.
    if (dos_path.empty() || dos_path == "NONE") return 0;
    struct statvfs info {};
    if (::statvfs(node.paths.to_host(dos_path).c_str(), &info) != 0) return 0;
    // Widened before multiplying, so that a large disk does not overflow a narrower type.
    unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return static_cast<long>(std::min<unsigned long long>(kMaxDiskKb, bytes / 1024));
}

struct Painter {
    platform::ScreenBuffer& screen;
    std::uint8_t label;
    std::uint8_t value;
    void text(int row, int column, std::string_view text, Shade shade) {
        screen.write_text(row, column, text, shade == Shade::Label ? label : value);
    }
};

std::string seconds_today(const Node& node, std::int64_t now) {
    if (node_waiting(node)) return hours_minutes_seconds(0);
    // A clock set back during the call would make this negative and eat into the earlier seconds.
    std::int64_t this_call = std::max<std::int64_t>(0, now - node.call.call_start);
    return hours_minutes_seconds(node.limits.seconds_used_earlier + this_call);
}
}  // namespace

std::uint8_t local_attribute(const Node& node, std::uint16_t code, Shade shade) {
    // The attribute is the high byte of the code. The mask below drops its intensity bit, so
    // bright and normal variants compare alike: 0x0900 becomes 0x0100, counts as dark blue and
    // ends as 0x0F for a value and 0x07 for a label.
    auto attribute = static_cast<std::uint8_t>(code >> 8);
    std::uint16_t plain = code & 0xF7FF;
    // Dark blue or black text is unreadable on a black screen.
    if (video_mode(node) != 7 && (plain == 0x0100 || plain == 0x0000)) attribute = (attribute & 0xF8) | 0x07;
    if (video_mode(node) == 7) attribute = (attribute & 0x8F) | 0x70;
    if (shade == Shade::Label) attribute &= 0xF7;
    // Attribute 0 would be black on black, so such text is shown black on light grey instead.
    return attribute == 0 ? 0x70 : attribute;
}

std::string_view rate_text(int rate_index) {
    // Entries are five characters wide, and so is the blank for an unknown rate: the text fills
    // columns 12 to 16, right up to "-Port" at 17.
    static constexpr std::string_view kRates[] = {"  300", " 1200", " 2400", " 4800", " 9600", "19200", "38400"};
    if (rate_index < 0 || rate_index >= static_cast<int>(std::size(kRates))) return "     ";
    return kRates[rate_index];
}

void check_timed_exit(Node& node) {
    // The same event as the main menu's: whichever sees it first warns, and the warning counts
    // for both.
    if (!core::timed_event_due(node)) return;
    core::TimedEventState& event = node.session.timed_event;
    std::int64_t now = node.clock.local_seconds();
    // Zero means that no warning has been given yet for this event.
    if (event.warning_time == 0) {
        // Noted before the caller is asked, so not answering cannot put the exit off.
        event.warning_time = now;
        io::put_text(node, "\r\nWarning: System Shutdown in Three Minutes for Timed Event\a\r\n");
        io::read_line(node, io::Echo::Text, 1);
        return;
    }
    // At exactly 180 seconds the exit still waits; it goes ahead from 181.
    if (now - event.warning_time <= kWarningSeconds) return;
    node.console.shutting_down = true;
    // Saved before the last words: a caller who hangs up on them keeps the call all the same.
    bool on_line = io::caller_connected(node);
    if (on_line) users::update_user(node, true);
    io::put_text(node, "\r\nSystem Shutdown Time Reached\a\r\n");
    io::flush_output(node);
    // Leaves the flushed message time to reach the caller before the line is dropped.
    node.clock.sleep_ms(kShutdownPauseMs);
    if (on_line) core::hang_up(node);
    // Runs with or without a caller, after the hang-up and before exit_auto().
    core::record_call_end(node);
    core::exit_auto(node);
}

void status_area_show(Node& node) {
    check_timed_exit(node);
    // Drawing comes second because the check may print to the caller and wait for a key. The
    // draw_status hook points at status_area_draw(), so a redraw through it skips this check.
    status_area_draw(node);
}

void status_area_draw(Node& node) {
    auto& screen = node.screen;
    // The cursor belongs to the text above the status area; it is put back after the last field.
    const int cursor_row = screen.cursor_row();
    const int cursor_column = screen.cursor_column();
    const ConsoleState& console = node.console;
    const core::BbsConfig& config = node.config;
    const bool waiting = node_waiting(node);
    const std::int64_t now = node.clock.local_seconds();
    Painter paint{screen, local_attribute(node, config.local_status_colour, Shade::Label),
                  local_attribute(node, config.local_status_colour, Shade::Value)};

    screen.fill(kStatusTop, 0, kStatusTop, platform::ScreenBuffer::kColumns - 1, kDoubleLine, paint.label);
    screen.put_cell(kStatusTop, kDivider, kTeeDown, paint.label);
    if (waiting) screen.put_cell(kStatusTop, kWaitingFrame, kTeeUp, paint.label);
    screen.fill(kStatusTop + 1, 0, platform::ScreenBuffer::kRows - 1, platform::ScreenBuffer::kColumns - 1, ' ',
                paint.label);

    const int row = kStatusTop + 1;
    paint.text(row, 0, " Name: ", Shade::Label);
    // Padded and cut to 17 characters: a short name fills the field, and a long one stops before
    // "KeyBoard:" at column 24.
    paint.text(row, 7, printed("%-17.17s", node.call.caller_name.c_str()), Shade::Value);
    paint.text(row + 1, 0, " Baud Rate: ", Shade::Label);
    paint.text(row + 1, 12, rate_text(node.call.rate_index), Shade::Value);
    paint.text(row + 1, 17, "-Port", Shade::Label);
    paint.text(row + 1, 22, printed("%d ", config.modem_port), Shade::Value);
    paint.text(row + 2, 0, " Access Level:  ", Shade::Label);
    paint.text(row + 2, 16, printed("%02.2d      ", node.call.caller_level), Shade::Value);
    paint.text(row + 3, 0, " Nbr Uploads:   ", Shade::Label);
    paint.text(row + 3, 16, printed("%03.3d     ", node.user.record.uploads), Shade::Value);
    paint.text(row + 4, 0, " Nbr Downloads: ", Shade::Label);
    paint.text(row + 4, 16, printed("%03.3d     ", node.user.record.downloads), Shade::Value);

    // The time as one number, 21:05 being 2105. A delayed exit takes precedence over availability,
    // which comes from either the sysop's switch or the hours.
    int hhmm = platform::calendar(now).hour * 100 + platform::calendar(now).minute;
    std::string_view sysop = console.delayed_exit                                                   ? "DLX "
                             : console.sysop_available || bulletins::sysop_available_by_time(config, hhmm) ? "Yes "
                                                                                                  : "No  ";
    // A running capture hides the state of the logging switch.
    std::string_view log = node.term.capture.active() ? "FIL " : console.logging_on ? "Yes " : "No  ";
    paint.text(row, 24, "KeyBoard:  ", Shade::Label);
    paint.text(row, 35, console.keyboard_on ? "On  " : "Off ", Shade::Value);
    paint.text(row + 1, 24, "Sysop:     ", Shade::Label);
    paint.text(row + 1, 35, sysop, Shade::Value);
    paint.text(row + 2, 24, "Log:       ", Shade::Label);
    paint.text(row + 2, 35, log, Shade::Value);
    paint.text(row + 3, 24, "Printer:   ", Shade::Label);
    paint.text(row + 3, 35, console.printer_on ? "Yes " : "No  ", Shade::Value);
    paint.text(row + 4, 24, "# Calls:   ", Shade::Label);
    paint.text(row + 4, 35, printed("%03.3d ", node.stats.record.calls_today), Shade::Value);

    for (int bar = row; bar < platform::ScreenBuffer::kRows; ++bar)
        screen.put_cell(bar, kDivider, kDoubleBar, paint.label);

    std::string time_on;
    std::string last_on;
    if (waiting) {
        const auto& stats = node.stats;
        // Blanks as wide as the missing words keep the second notice in its place; with "N/A" the
        // text is 3 + 9 + 12 = 24 characters, the width of the field.
        time_on = printed("N/A%s%s", stats.new_comments ? " New Cmts" : "         ",
                          stats.new_files ? "   New Files" : "            ");
        last_on = printed("N/A%s%s", stats.new_mail ? " New Mail" : "         ",
                          stats.new_answers ? "   New Ansrs" : "            ");
    } else {
        // The session's texts once the logon made them; until then what the call state says.
        time_on = node.session.call_start_text;
        last_on = node.session.last_call_text;
        if (time_on.empty()) time_on = platform::date_text(node.call.call_start);
        if (last_on.empty() && node.user.previous_call != 0) last_on = platform::date_text(node.user.previous_call);
    }
    std::int64_t remaining = 0;
    // The allowance is an end time on the same clock as now, not a length. If it lies 3600 seconds
    // ahead and 600 were used earlier, 3000 remain, shown as 00:50:00.
    if (!waiting) remaining = node.call.time_allowance - now - node.limits.seconds_used_earlier;
    paint.text(row, 40, " Time On:      ", Shade::Label);
    paint.text(row, 55, std::string_view(time_on).substr(0, 24), Shade::Value);
    paint.text(row + 1, 40, " Last On:      ", Shade::Label);
    paint.text(row + 1, 55, std::string_view(last_on).substr(0, 24), Shade::Value);
    paint.text(row + 2, 40, " Total Today:  ", Shade::Label);
    paint.text(row + 2, 55, seconds_today(node, now), Shade::Value);
    paint.text(row + 3, 40, " Remaining:    ", Shade::Label);
    paint.text(row + 3, 55, hours_minutes_seconds(remaining), Shade::Value);
    paint.text(row + 4, 40, " Current Time: ", Shade::Label);
    paint.text(row + 4, 55, platform::date_text(now).substr(0, 24), Shade::Value);
    // The times to the left take nine characters from column 55 and so end at 63. The figures
    // below start on the last blank of their labels and run from 71 to 78.
    paint.text(row + 2, 64, "Memory: ", Shade::Label);
    paint.text(row + 2, 71, printed(" %03.3ld  KB", free_memory_kb()), Shade::Value);
    paint.text(row + 3, 64, "Disk:   ", Shade::Label);
    paint.text(row + 3, 71, printed(" %05.5ldKB", free_disk_kb(node, config.upload_path)), Shade::Value);

    screen.set_cursor(cursor_row, cursor_column);
    node.console.status_shown = true;
    // Monotonic time, unlike now, so a change of the wall clock does not distort the age of the
    // drawing.
    node.console.status_drawn_ms = node.clock.monotonic_ms();
}

}  // namespace zq::console
