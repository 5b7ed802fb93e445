/*
 * Supplies host time and virtual time behind one interface, and converts between local-epoch
 * seconds, calendar fields and text. The zone offset is added once, in to_local_seconds; the
 * calendar functions after it treat the result as if it were UTC, so no zone is applied twice.
 */
#include "platform/clock.h"

#include "platform/signals.h"

#include <cstdio>
#include <ctime>

namespace zq::platform {

std::int64_t to_local_seconds(std::int64_t utc_seconds) {
    std::time_t t = static_cast<std::time_t>(utc_seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return utc_seconds;
    // The offset is the one in force at that instant, daylight saving included: an hour east of
    // UTC adds 3600.
    return utc_seconds + tm.tm_gmtoff;
}

std::int64_t SystemClock::local_seconds() const { return to_local_seconds(std::time(nullptr)); }

std::int64_t SystemClock::monotonic_ms() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int SystemClock::wait(std::span<pollfd> fds, std::int64_t deadline_ms) {
    // The signal self-pipe rides along with every wait, so SIGTERM ends any wait at once.
    constexpr std::size_t kMaxFds = 15;
    pollfd set[kMaxFds + 1];
    std::size_t count = fds.size() < kMaxFds ? fds.size() : kMaxFds;
    for (std::size_t i = 0; i < count; ++i) set[i] = fds[i];
    int wake = signal_wake_fd();
    if (wake >= 0) set[count] = pollfd{wake, POLLIN, 0};
    std::size_t total = count + (wake >= 0 ? 1 : 0);

    // poll takes an int and reads a negative time-out as "wait for ever", so a past deadline
    // becomes 0 and a distant one is capped.
    std::int64_t left = deadline_ms - monotonic_ms();
    if (left < 0) left = 0;
    if (left > 1'000'000'000) left = 1'000'000'000;
    int n = ::poll(set, total, static_cast<int>(left));
    if (n <= 0) return 0;   // time-out, or a signal: the caller's loop looks at its flags
    for (std::size_t i = 0; i < count; ++i) fds[i].revents = set[i].revents;
    // The wake descriptor is not the caller's, so it is taken out of the count. If it alone was
    // ready the result is 0, possibly well before the deadline.
    if (wake >= 0 && set[count].revents != 0) {
        drain_signal_wake();
        --n;
    }
    return n;
}

// Descriptors are real even though time is not: ready ones are returned without moving the clock.
int VirtualClock::wait(std::span<pollfd> fds, std::int64_t deadline_ms) {
    int n = fds.empty() ? 0 : ::poll(fds.data(), fds.size(), 0);
    if (n > 0) return n;
    if (deadline_ms > monotonic_ms_) advance_ms(deadline_ms - monotonic_ms_);
    return 0;
}

CalendarTime calendar(std::int64_t local_seconds) {
    std::time_t t = static_cast<std::time_t>(local_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

// The inverse of calendar(). The weekday is ignored, and timegm carries fields that are out of
// range, so January 32 becomes February 1.
std::int64_t local_seconds_of(const CalendarTime& c) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    return static_cast<std::int64_t>(timegm(&tm));
}

std::string date_text(std::int64_t local_seconds) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    CalendarTime c = calendar(local_seconds);
    char text[64];
    // The day is padded with a blank, which keeps the text at 24 characters for four-digit years.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %4d", kDays[c.weekday % 7],
                  kMonths[(c.month - 1) % 12], c.day, c.hour, c.minute, c.second, c.year);
    return text;
}

}  // namespace zq::platform
