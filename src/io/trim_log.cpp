/*
 * Trims a log by copying its tail to a temporary file and renaming that over the log. The log
 * stays open with sharing denied until the function returns, so the hold covers the copy and the
 * rename. A false result covers both a log that needs no trimming and a step that failed.
 */
#include "io/trim_log.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "node/node.h"
#include "platform/open_waiting.h"

namespace zq::io {
namespace {

// A log held this long by another node is left untrimmed until the next write.
constexpr std::int64_t kGiveUpMs = 10'000;

}  // namespace

bool trim_log(Node& node, const std::string& log_host_path, std::int64_t cut) {
    // Hold the log against other writers while its tail is copied and renamed into place.
    auto opened = platform::open_waiting(
        log_host_path, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::No},
        {.clock = &node.clock, .deadline_ms = node.clock.monotonic_ms() + kGiveUpMs});
    if (!opened) return false;
    platform::ShareFile& log = *opened;
    auto size = log.size();
    if (!size || *size <= cut) return false;

    std::vector<std::uint8_t> data(static_cast<std::size_t>(*size));
    std::size_t got = 0;
    // A read may return less than asked, so reading goes on until the buffer is full or nothing
    // more comes.
    while (got < data.size()) {
        auto n = log.read(std::span(data).subspan(got));
        if (!n || *n == 0) break;
        got += *n;
    }
    data.resize(got);
    // The cut moves forward to a line start: with "one\ntwo\nsix\n" and a cut of 5, start ends at
    // 8 and "six\n" is kept.
    std::size_t start = static_cast<std::size_t>(cut) < data.size() ? static_cast<std::size_t>(cut) : data.size();
    while (start < data.size() && data[start - 1] != '\n') ++start;

    char junk[24];
    // The node number keeps nodes trimming at the same time out of each other's temporary file.
    std::snprintf(junk, sizeof junk, "JUNK%d", node.config.node_number);
    std::filesystem::path junk_path = node.paths.to_host(node.config.bbs_path, junk);
    std::span<const std::uint8_t> rest(data.data() + start, data.size() - start);
    {
        auto temp = platform::share_open(junk_path, {platform::Access::Write, platform::Share::DenyAll,
                                                     platform::Create::Truncate});
        if (!temp) return false;
        auto written = temp->write(rest);
        if (!written || *written != rest.size() || temp->sync() != 0) {
            temp->close();
            std::error_code ignored;
            std::filesystem::remove(junk_path, ignored);
            return false;
        }
        temp->close();
    }
    std::error_code ec;
    // A rename cannot cross file systems, so the board's folder and the log must share one.
    std::filesystem::rename(junk_path, log_host_path, ec);
    return !ec;
}

}  // namespace zq::io
