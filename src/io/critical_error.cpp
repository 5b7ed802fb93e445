/*
 * Counts failed file operations in node.critical and turns a fault that outlasts its retries into
 * a report for the caller, the console and the caller log. critical_error_entry records each
 * failure and answers retry or ignore; critical_error_check, called after the operation, clears
 * that state and passes a given-up fault to critical_error_report. Depending on the recommended
 * action the report returns or ends in critical_halt, which does not.
 */
#include "io/critical_error.h"

#include <poll.h>

#include <array>
#include <string>

#include "io/ask.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/colour.h"
#include "io/disconnect.h"
#include "io/text_format.h"
#include "node/console_text.h"
#include "node/exit.h"
#include "platform/signals.h"

namespace zq::io {
namespace {

// The size must match the number of lines: a missing one would leave an empty view at the end,
// shown as a blank line.
constexpr std::array<std::string_view, 16> kIntroduction{
    "A System Error has occurred and the operation you are engaged in has been",
    "interrupted to report this to you.  This part of the program is called as",
    "the result of an \"emergency\" situation, similar to MS-DOS issuing an",
    "\"Abort, Retry, Ignore?\" message.  As a result, this routine knows very",
    "little about what you were trying to do.  The error reported could also",
    "be \"stale,\" left over from something done by the DSZ program, a door,",
    "some problem during a download, or something else.  Some indication of",
    "where the problem was detected will follow this report, if possible, but",
    "if the error is stale, this may _not_ be when the problem really occurred...",
    "",
    "Usually, these problems do not cause a system crash, but this is not always",
    "the case.  Often as well, the operation can be retried with success, but",
    "this routine cannot make that decision for you.  It has already retried the",
    "operation a few times, without success.  Such information as is available",
    "about the problem is as follows: ",
    "",
};

constexpr std::array<std::string_view, 4> kCleanUpAndExit{
    "As a result of this problem, DOS has suggested that this program drop",
    "the connection and exit.  Since the true nature of the problem is not",
    "known, this action will be taken so that the sysop can deal with the",
    "matter before damage might be done.  Apologies.",
};

constexpr std::array<std::string_view, 4> kExitImmediately{
    "As a result of this problem, DOS has suggested that this program exit",
    "immediately, without cleanup (hang the system).  Since the true nature",
    "of the problem is not known, this action will be taken so that the",
    "sysop can deal with the matter before damage might be done.  Apologies.",
};

constexpr std::string_view kNotDisk = "The error is reported by DOS as not disk related.";
constexpr std::string_view kDisk = "DOS reports that the error is disk related.";

// The caller and the sysop both read the report; with nobody on line the console alone shows it.
void say(Node& node, std::string_view text) {
    // Asked anew for each line, so a report whose caller drops out midway goes on at the console.
    if (caller_connected(node)) {
        put_line(node, text);
    } else {
        console::console_print(node, text);
        console::console_print(node, "\n");
    }
}

void say_field(Node& node, std::string_view label, std::string_view value) {
    if (!caller_connected(node)) {
        // The console gets label and value as one plain line, since the colours below are meant
        // for a caller's screen.
        say(node, std::string(label) + std::string(value));
        return;
    }
    set_colour(node, kColourListing3);
    put_text(node, label);
    set_colour(node, kColourListing2);
    put_line(node, value);
}

// The label is only a view and must outlive the field, which string literals do; the value owns
// its text.
struct Field {
    std::string_view label;
    std::string value;
};

}  // namespace

HandlerAnswer critical_error_entry(Node& node, int dos_error) {
    CriticalErrorState& state = node.critical;
    const auto error = platform::describe_critical(dos_error);
    state.pending = true;
    state.not_disk = error && error->not_disk;
    // An error that describe_critical does not know gets a fixed device code and, above, counts as
    // disk related.
    state.code = static_cast<std::uint8_t>(error ? error->device_code : 0x0C);
    state.dos_error = dos_error;
    // The count stops at the limit. Entries 1 to 4 leave it at 1 to 4 and answer Retry; the fifth
    // makes it 5 and answers Ignore, as does any further entry before a check.
    if (state.count < kCriticalRetryLimit) ++state.count;
    return state.count < kCriticalRetryLimit ? HandlerAnswer::Retry : HandlerAnswer::Ignore;
}

void critical_error_final(Node& node, int dos_error) {
    critical_error_entry(node, dos_error);
    // The entry above records the fault; raising the count to the limit makes the next
    // critical_error_check report it without retries.
    node.critical.count = kCriticalRetryLimit;
}

bool critical_error_check(Node& node) {
    CriticalErrorState& state = node.critical;
    // A fault that is pending with a count of 1 to 4 went away on a retry, so it is forgotten
    // without a report.
    const bool report = state.pending && state.count >= kCriticalRetryLimit;
    const int dos_error = state.dos_error;
    const bool not_disk = state.not_disk;
    const int code = state.code;
    // Cleared before the report, after the values were copied out, because a halting report never
    // comes back to do it.
    state.pending = false;
    state.count = 0;
    if (!report) return false;
    // Only the DOS error, device code and disk flag were stored, so the class, action and locus
    // are looked up again; an unknown error falls back to a default CriticalError. The stored code
    // and flag then replace the looked-up ones.
    platform::CriticalError error = platform::describe_critical(dos_error).value_or(platform::CriticalError{});
    error.device_code = code;
    error.not_disk = not_disk;
    critical_error_report(node, error);
    return true;
}

void critical_error_report(Node& node, const platform::CriticalError& error) {
    // Taken once for the whole report: it decides on the opening screen, the dots and the final
    // prompt, while say checks the connection for itself.
    const bool on_line = caller_connected(node);
    if (on_line) {
        set_colour(node, kColourListing1);
        clear_screen(node);
    }
    for (std::string_view line : kIntroduction) say(node, line);

    // Built once, so the screen and the log entries carry the same words.
    const std::array fields{
        Field{"Interrupt 24 reported: ", std::string(platform::device_error_text(error.device_code))},
        Field{"Extended Error Information Reported by DOS:", ""},
        Field{"Extended Error Description: ", std::string(platform::extended_error_text(error.extended))},
        Field{"Extended Error Class: ", std::string(platform::error_class_text(error.error_class))},
        Field{"Action recommended by DOS: ", std::string(platform::action_text(error.action))},
        Field{"DOS reports the location of the error as: ", std::string(platform::locus_text(error.locus))},
    };
    for (const Field& field : fields) say_field(node, field.label, field.value);
    const std::string_view disk_sentence = error.not_disk ? kNotDisk : kDisk;
    say(node, disk_sentence);

    // A report that stops the node is logged too, without telling the caller, so the sysop who
    // comes to restart it finds what happened.
    const bool halts = error.action == platform::kActionCleanUpAndExit || error.action == platform::kActionExitImmediately;
    if (!halts) say(node, "A log entry is being made concerning this error.");
    for (const Field& field : fields) {
        comlog_write(node, '2', std::string(field.label) + field.value);
        // One dot per logged field shows progress: six here, and the last line of this function
        // adds a seventh and ends the row.
        if (on_line && !halts) put_text(node, ".");
    }
    comlog_write(node, '2', disk_sentence);

    if (error.action == platform::kActionCleanUpAndExit) {
        for (std::string_view line : kCleanUpAndExit) say(node, line);
        // Asked before disconnect_caller, while there is still a line on which the caller can read
        // the text and answer.
        if (on_line) ask(node, "Press [Enter]", 1, Echo::None);
        disconnect_caller(node);
        critical_halt(node);
    }
    if (error.action == platform::kActionExitImmediately) {
        // Nothing is cleaned up on this path: the line is not dropped here, so the caller is asked
        // to hang up.
        for (std::string_view line : kExitImmediately) say(node, line);
        say(node, "Please Hangup");
        critical_halt(node);
    }
    if (on_line) put_line(node, ".");
}

[[noreturn]] void critical_halt(Node& node) {
    // The loop below sends nothing, so text still collected has to go out now.
    flush_output(node);
    // Nothing but SIGTERM may wake the node now; the wake pipe makes that a blocking wait.
    while (!platform::shutdown_signalled()) {
        pollfd wake{platform::signal_wake_fd(), POLLIN, 0};
        // The hour is only an upper bound for one wait; when it runs out the loop tests for
        // shutdown and waits again.
        node.clock.wait(std::span(&wake, 1), node.clock.monotonic_ms() + 3'600'000);
        // Emptied after each wait, or a leftover wake-up would make the next poll return at once
        // and the loop spin. Testing the shutdown state after the drain means a signal that came
        // before it is still noticed.
        platform::drain_signal_wake();
    }
    core::exit_abnormal(node, ExitCode::CriticalErrorHalt);
}

}  // namespace zq::io
