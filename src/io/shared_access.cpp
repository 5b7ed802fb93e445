#include "io/shared_access.h"

#include <cerrno>

#include "io/caller_log.h"
#include "io/caller_output.h"
#include "node/node.h"
#include "platform/dos_error.h"

namespace zq::io {

// The errors a DOS critical-error handler would have caught: told to the caller and logged.
void report_if_critical(Node& node, int dos_error, std::string_view text) {
    if (!platform::is_critical_dos_error(dos_error)) return;
    put_line(node, text);
    comlog_write(node, '2', text);
}

Result<platform::ShareFile, int> open_shared(Node& node, std::string_view directory, std::string_view name,
                                             platform::OpenMode mode, mode_t permissions) {
    auto path = node.paths.to_host(directory, name);
    auto file = platform::share_open(path, mode, permissions);
    if (!file) report_if_critical(node, file.error(), kOpenErrorText);
    return file;
}

Result<platform::ShareFile, int> open_shared(Node& node, std::string_view directory, std::string_view name,
                                             platform::OpenMode mode, const platform::WaitPolicy& policy,
                                             mode_t permissions) {
    auto file = platform::open_waiting(node.paths.to_host(directory, name), mode, policy, permissions);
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

std::size_t read_shared(Node& node, platform::ShareFile& file, std::span<std::uint8_t> buffer) {
    auto n = file.read(buffer);
    if (n) return *n;
    report_if_critical(node, n.error(), kReadErrorText);
    return 0;
}

std::size_t write_shared(Node& node, platform::ShareFile& file, std::span<const std::uint8_t> data) {
    auto n = file.write(data);
    if (n) return *n;
    report_if_critical(node, n.error(), kWriteErrorText);
    return 0;
}

std::int64_t seek_shared(Node& node, platform::ShareFile& file, std::int64_t offset, platform::Origin origin) {
    auto at = file.seek(offset, origin);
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
