#pragma once
// Time as the board sees it, and the one way to wait.
//
// Record times are local-epoch seconds (seconds since 1970 in local time, as DOS stamped them);
// deadlines are monotonic milliseconds. Every wait in the system goes through Clock::wait, which
// blocks in poll() on the given descriptors until one is ready or the deadline passes. A
// VirtualClock never sleeps: when nothing is ready it jumps to the deadline, so tests of time-outs
// and time limits run instantly.
#include <poll.h>

#include <cstdint>
#include <span>
#include <string>

namespace zq::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00 local time.
    virtual std::int64_t local_seconds() const = 0;
    // Milliseconds on a clock that never goes back.
    virtual std::int64_t monotonic_ms() const = 0;
    // Blocks until one of fds is ready or monotonic_ms() reaches deadline_ms; returns the number
    // of ready descriptors (0 on time-out). A deadline in the past polls once without blocking.
    virtual int wait(std::span<pollfd> fds, std::int64_t deadline_ms) = 0;

    // Waits the given milliseconds with nothing to watch.
    void sleep_ms(std::int64_t ms) { wait({}, monotonic_ms() + ms); }
};

class SystemClock final : public Clock {
public:
    std::int64_t local_seconds() const override;
    std::int64_t monotonic_ms() const override;
    int wait(std::span<pollfd> fds, std::int64_t deadline_ms) override;
};

// A clock for tests: starts at a chosen local time and moves only when told to, or when a wait
// finds nothing ready (it then jumps to the deadline).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t local_seconds = 0) : local_ms_(local_seconds * 1000) {}
    std::int64_t local_seconds() const override { return local_ms_ / 1000; }
    std::int64_t monotonic_ms() const override { return monotonic_ms_; }
    int wait(std::span<pollfd> fds, std::int64_t deadline_ms) override;
    void advance_ms(std::int64_t ms) { local_ms_ += ms; monotonic_ms_ += ms; }
    void set_local_seconds(std::int64_t seconds) { local_ms_ = seconds * 1000; }

private:
    std::int64_t local_ms_;
    std::int64_t monotonic_ms_ = 1'000'000;
};

// Local-epoch seconds to the 24-character date text, "Wed Dec 23 13:51:59 2026".
std::string date_text(std::int64_t local_seconds);

// The calendar fields of a local-epoch time (no time zone applied: it is already local).
struct CalendarTime {
    int year, month, day, hour, minute, second, weekday;  // month 1-12, weekday 0 = Sunday
};
CalendarTime calendar(std::int64_t local_seconds);
std::int64_t local_seconds_of(const CalendarTime& t);

// Host time (UTC epoch) to local-epoch seconds, using the host's time zone at that instant.
std::int64_t to_local_seconds(std::int64_t utc_seconds);

}  // namespace zq::platform
