#include "users/user_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "formats/user_record.h"
#include "io/caller_output.h"
#include "io/shared_access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/share_file.h"
#include "users/current_file.h"

namespace zq::users {
namespace {

using formats::UserLogRecord;
constexpr auto kRecord = static_cast<std::int64_t>(UserLogRecord::kSize);
// The cut rounded up to whole records: 454 records, 54 480 bytes.
constexpr std::int64_t kCutBytes = (kUserLogCut + kRecord - 1) / kRecord * kRecord;

// Keeps the records after the first kCutBytes; written beside the log and renamed over it while
// the log is still held, so no other node appends in between.
void trim(Node& node, platform::ShareFile& log, const std::filesystem::path& path, std::int64_t size) {
    std::int64_t keep_from = std::min(kCutBytes, size / kRecord * kRecord);
    std::vector<std::uint8_t> rest(static_cast<std::size_t>(size / kRecord * kRecord - keep_from));
    if (io::seek_shared(node, log, keep_from, platform::Origin::Begin) != keep_from) return;
    if (io::read_shared(node, log, rest) != rest.size()) return;
    platform::replace_file(path, rest);
}

UserLogRecord call_record(Node& node) {
    std::int64_t now = node.clock.local_seconds();
    std::int64_t online = std::max<std::int64_t>(0, now - node.call.call_start);
    char online_text[32];
    std::snprintf(online_text, sizeof online_text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, online / 3600,
                  online / 60 % 60, online % 60);
    UserLogRecord record;
    record.name.assign(node.call.caller_name);
    record.began.assign(platform::date_text(node.call.call_start));
    record.time_online.assign(online_text);
    record.rate.assign(formats::user_log_rate_text(node.call.rate_index));
    record.city.assign(node.user.record.city.text());
    return record;
}

}  // namespace

void append_user_log(Node& node) {
    const std::string& name = node.call.caller_name;
    if (name.empty() || name == "System Available") return;

    std::filesystem::path path = node.paths.to_host(node.config.bbs_path, kUserLogName);
    auto opened = open_current(node, node.config.bbs_path, kUserLogName,
                               {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing});
    if (!opened) {
        io::put_line(node, "Unable to Open User Log");
        return;
    }
    platform::ShareFile& log = *opened;

    auto size = log.size();
    if (!size) return;
    std::int64_t at = *size / kRecord * kRecord;
    auto bytes = call_record(node).encode();
    if (io::seek_shared(node, log, at, platform::Origin::Begin) != at) return;
    if (io::write_shared(node, log, bytes) != bytes.size()) return;
    std::int64_t length = at + kRecord;
    if (length >= kUserLogLimit) trim(node, log, path, length);
    io::close_shared(node, log);
}

}  // namespace zq::users
