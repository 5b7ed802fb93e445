#pragma once
// The critical-error handler and its report. A file operation that fails with a disk or network
// fault (platform/critical_error.h) enters the handler, which answers "retry" four times and
// "ignore" on the fifth entry; the wrapper then checks, and once the handler has given up the
// caller and the sysop get the report and the caller log gets its entries (code '2'). A fault for
// which a clean-up-and-exit or an immediate exit is recommended hangs up and halts the node until
// SIGTERM, which ends it with code 97.
#include <string_view>

#include "node/node.h"
#include "platform/critical_error.h"
#include "platform/dos_error.h"
#include "platform/result.h"

namespace zq::io {

inline constexpr int kCriticalRetryLimit = 5;   // the entry on which the handler answers "ignore"
inline constexpr int kCriticalRetryPauseMs = 250;

enum class HandlerAnswer { Retry, Ignore };

// One entry of the handler for an operation that failed with a critical DOS error.
HandlerAnswer critical_error_entry(Node& node, int dos_error);
// An entry for an operation that cannot be tried again (a close): the handler gives up at once.
void critical_error_final(Node& node, int dos_error);
// After an operation: clears the handler's state; gives the report when it had given up.
// True when a report was given (the halting reports do not return).
bool critical_error_check(Node& node);
// The report itself, for the fault described.
void critical_error_report(Node& node, const platform::CriticalError& error);
// Stops the node: nothing further happens until SIGTERM, then "Abnormal Shutdown - Code 97".
[[noreturn]] void critical_halt(Node& node);

// The test hook's error for the next attempt, 0 for none.
inline int injected_fault(Node& node) { return node.critical.injected_fault ? node.critical.injected_fault() : 0; }

// Runs attempt (a Result<T, int> with a DOS error) until it succeeds, fails with an error that is
// not critical, or the handler answers "ignore"; the retries wait kCriticalRetryPauseMs each, so
// a network file system that stays away holds the node for about a second, not for ever.
template <class Attempt>
auto with_critical_retries(Node& node, Attempt attempt) -> decltype(attempt()) {
    for (;;) {
        const int injected = injected_fault(node);
        auto result = injected != 0 ? decltype(attempt())(fail(injected)) : attempt();
        if (result || !platform::is_critical_dos_error(result.error())) {
            // A fault that went away on a retry is forgotten, so the next one gets its own retries.
            if (node.critical.pending) critical_error_check(node);
            return result;
        }
        if (critical_error_entry(node, result.error()) == HandlerAnswer::Ignore) return result;
        node.clock.sleep_ms(kCriticalRetryPauseMs);
    }
}

}  // namespace zq::io
