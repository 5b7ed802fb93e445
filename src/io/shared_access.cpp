#include "io/shared_access.h"

#include <cerrno>

#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/critical_error.h"
#include "node/node.h"
#include "platform/dos_error.h"

namespace zq::io {

// A critical error reaches the caller and the log through the handler's report, followed by the
// text of the operation that met it. An error the handler never saw (an operation that was not
// retried through it) is reported at once; other errors pass silently.
void report_if_critical(Node& node, int dos_error, std::string_view text) {
    if (!platform::is_critical_dos_error(dos_error)) return;
    if (!node.critical.pending) critical_error_final(node, dos_error);
    if (!critical_error_check(node)) return;
    put_line(node, text);
    comlog_write(node, '2', text);
}

Result<platform::ShareFile, int> open_shared(Node& node, std::string_view directory, std::string_view name,
                                             platform::OpenMode mode, mode_t permissions) {
    auto path = node.paths.to_host(directory, name);
    auto file = with_critical_retries(node, [&] { return platform::share_open(path, mode, permissions); });
    if (!file) report_if_critical(node, file.error(), kOpenErrorText);
    return file;
}

Result<platform::ShareFile, int> open_shared(Node& node, std::string_view directory, std::string_view name,
                                             platform::OpenMode mode, const platform::WaitPolicy& policy,
                                             mode_t permissions) {
    auto path = node.paths.to_host(directory, name);
    auto file = with_critical_retries(node, [&] { return platform::open_waiting(path, mode, policy, permissions); });
    if (!file) report_if_critical(node, file.error(), kOpenErrorText);
    return file;
}

Result<platform::ShareFile, int> open_shared_waiting(Node& node, std::string_view directory,
                                                     std::string_view name, platform::OpenMode mode,
                                                     mode_t permissions, std::int64_t idle_limit_ms) {
    const std::int64_t give_up = node.clock.monotonic_ms() + idle_limit_ms;
    bool was_connected = false;
    platform::WaitPolicy policy{
        .clock = &node.clock,
        .keep_waiting =
            [&] {
                const bool connected = node.call.connected();
                // A caller who hangs up while waiting gives the wait up; with nobody on line it is bounded.
                const bool keep = connected || (!was_connected && node.clock.monotonic_ms() < give_up);
                was_connected = connected;
                return keep;
            },
        .notice = [&] { put_line(node, kWaitingText); },
    };
    return open_shared(node, directory, name, mode, policy, permissions);
}

// A retry carries on where the failed attempt stopped, so nothing is read or written twice.
std::size_t read_shared(Node& node, platform::ShareFile& file, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    auto n = with_critical_retries(node, [&]() -> Result<std::size_t, int> {
        auto got = file.read(buffer.subspan(done));
        done += file.transferred();
        if (!got) return got;
        return done;
    });
    if (n) return *n;
    report_if_critical(node, n.error(), kReadErrorText);
    return done;
}

std::size_t write_shared(Node& node, platform::ShareFile& file, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    auto n = with_critical_retries(node, [&]() -> Result<std::size_t, int> {
        auto put = file.write(data.subspan(done));
        done += file.transferred();
        if (!put) return put;
        return done;
    });
    if (n) return *n;
    report_if_critical(node, n.error(), kWriteErrorText);
    return done;
}

std::int64_t seek_shared(Node& node, platform::ShareFile& file, std::int64_t offset, platform::Origin origin) {
    auto at = with_critical_retries(node, [&] { return file.seek(offset, origin); });
    if (at) return *at;
    report_if_critical(node, at.error(), kSeekErrorText);
    return -1;
}

int close_shared(Node& node, platform::ShareFile& file) {
    int error = file.close();
    if (error != 0) report_if_critical(node, error, kCloseErrorText);
    return error == 0 ? 0 : -1;
}

}  // namespace zq::io
