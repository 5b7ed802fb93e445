/*
 * Plays a script against what the board writes: queued bytes land in input_ at once or when their
 * trigger comes due, and read() hands them out. Queuing a trigger, read(), write() and service()
 * all run release_due(), so a time trigger takes effect at the next of these calls and not by
 * itself. The eventfd tells a waiter that there is something to notice, and signalled_ remembers
 * its state so that it is written once and drained once per change.
 */
#include "serial/scripted_line.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"

namespace zq::serial {

ScriptedLine::ScriptedLine(const platform::Clock* clock)
    : clock_(clock), event_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ScriptedLine::~ScriptedLine() {
    if (event_fd_ >= 0) ::close(event_fd_);
}

void ScriptedLine::type(std::string_view bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (!input_.empty()) signal();
}

void ScriptedLine::reply_to(std::string_view prompt, std::string_view bytes) {
    Pending p{Pending::Trigger::Prompt, std::string(prompt), output_.size(), 0};
    p.prompt_or_bytes += '\0';   // prompt and reply kept in one string, split at the first NUL
    p.prompt_or_bytes += bytes;
    replies_.push_back(std::move(p));
    release_due();
}

void ScriptedLine::type_after_output(std::size_t output_bytes, std::string_view bytes) {
    scheduled_.push_back(Pending{Pending::Trigger::OutputBytes, std::string(bytes), output_.size() + output_bytes, 0});
    release_due();
}

void ScriptedLine::type_at(std::int64_t at_ms, std::string_view bytes) {
    scheduled_.push_back(Pending{Pending::Trigger::Time, std::string(bytes), 0, at_ms});
    release_due();
}

void ScriptedLine::drop_carrier_after_output(std::size_t output_bytes) {
    scheduled_.push_back(Pending{Pending::Trigger::CarrierDrop, {}, output_.size() + output_bytes, 0});
    release_due();
}

void ScriptedLine::set_carrier(bool on) {
    if (carrier_ == on) return;
    carrier_ = on;
    signal();   // a hang-up wakes whoever waits on the line
}

std::string ScriptedLine::take_output() {
    std::string taken;
    taken.swap(output_);
    for (auto& p : replies_) p.output_mark = 0;
    for (auto& p : scheduled_) {
        // Byte counts carry on across the take: a mark of 50 with 30 bytes taken becomes 20. A
        // mark already passed becomes 0 instead of wrapping around.
        if (p.trigger != Pending::Trigger::Time) p.output_mark = p.output_mark > taken.size() ? p.output_mark - taken.size() : 0;
    }
    return taken;
}

void ScriptedLine::service() { release_due(); }

std::size_t ScriptedLine::read(std::span<std::uint8_t> out) {
    release_due();
    std::size_t n = std::min(out.size(), input_.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = input_.front();
        input_.pop_front();
    }
    if (input_.empty()) clear_signal();
    return n;
}

void ScriptedLine::write(std::span<const std::uint8_t> data) {
    ++write_calls_;
    // Without carrier the call is still counted, but its bytes are dropped and so advance no
    // output trigger.
    if (!carrier_) return;
    output_.append(reinterpret_cast<const char*>(data.data()), data.size());
    release_due();
}

void ScriptedLine::release_due() {
    while (!replies_.empty()) {
        Pending& head = replies_.front();
        // Only the first NUL separates the two parts, so a reply may contain NUL bytes but a
        // prompt must not.
        std::size_t split = head.prompt_or_bytes.find('\0');
        std::string_view prompt(head.prompt_or_bytes.data(), split);
        std::size_t found = output_.find(prompt, std::min(head.output_mark, output_.size()));
        if (found == std::string::npos) break;
        std::size_t next_mark = found + prompt.size();
        input_.insert(input_.end(), head.prompt_or_bytes.begin() + static_cast<std::ptrdiff_t>(split) + 1,
                      head.prompt_or_bytes.end());
        replies_.pop_front();
        // The next search starts behind this match, so two replies queued for the same prompt need
        // it to appear twice.
        if (!replies_.empty()) replies_.front().output_mark = std::max(replies_.front().output_mark, next_mark);
        signal();
    }
    // Unlike the replies, an entry that is not due does not hold back those behind it.
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        bool due = it->trigger == Pending::Trigger::Time
                       ? clock_ != nullptr && clock_->monotonic_ms() >= it->at_ms
                       : output_.size() >= it->output_mark;
        if (!due) {
            ++it;
            continue;
        }
        if (it->trigger == Pending::Trigger::CarrierDrop) {
            // This leaves scheduled_ alone, so the iterator is still good for the erase below.
            set_carrier(false);
        } else {
            input_.insert(input_.end(), it->prompt_or_bytes.begin(), it->prompt_or_bytes.end());
            if (!input_.empty()) signal();
        }
        it = scheduled_.erase(it);
    }
}

void ScriptedLine::signal() {
    if (signalled_ || event_fd_ < 0) return;
    std::uint64_t one = 1;
    if (::write(event_fd_, &one, sizeof one) == sizeof one) signalled_ = true;
}

void ScriptedLine::clear_signal() {
    if (!signalled_ || event_fd_ < 0) return;
    // A dropped carrier stays signalled, so a waiter notices the hang-up at once.
    if (!carrier_) return;
    std::uint64_t value = 0;
    // Reading an eventfd resets its counter to zero, which makes it unreadable again.
    if (::read(event_fd_, &value, sizeof value) == sizeof value) signalled_ = false;
}

}  // namespace zq::serial
