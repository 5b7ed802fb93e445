#include "users/user_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "formats/user_record.h"
#include "io/caller_output.h"
#include "io/critical_error.h"
#include "io/shared_access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/record_file.h"
#include "users/current_file.h"

namespace zq::users {
namespace {

using formats::UserLogRecord;
using UserLog = platform::RecordFile<UserLogRecord>;
constexpr auto kRecord = static_cast<std::int64_t>(UserLogRecord::kSize);
// The cut rounded up to whole records: 454 records, 54 480 bytes.
constexpr std::int64_t kCutBytes = (kUserLogCut + kRecord - 1) / kRecord * kRecord;

// Keeps the records after the first kCutBytes; written beside the log and renamed over it while
// the log is still held, so no other node appends in between.
void trim(Node& node, UserLog& log, const std::filesystem::path& path, std::int64_t records) {
    const std::int64_t cut = std::min(kCutBytes / kRecord, records);
    std::vector<std::uint8_t> rest(static_cast<std::size_t>((records - cut) * kRecord));
    auto got = io::with_critical_retries(node, [&] { return log.read_block(cut + 1, rest); });
    if (!got) io::report_if_critical(node, got.error(), io::kReadErrorText);
    if (!got || *got * UserLogRecord::kSize != rest.size()) return;
    platform::replace_file(path, rest);
}

// The connect time the goodbye showed the caller; a call that ended without one is timed now.
std::string time_online(Node& node) {
    if (!node.session.logoff_online_text.empty()) return node.session.logoff_online_text;
    std::int64_t online = std::max<std::int64_t>(0, node.clock.local_seconds() - node.call.call_start);
    char online_text[32];
    std::snprintf(online_text, sizeof online_text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, online / 3600,
                  online / 60 % 60, online % 60);
    return online_text;
}

UserLogRecord call_record(Node& node) {
    std::string online_text = time_online(node);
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
    UserLog log(std::move(*opened));
    // A partial record at the end (a node that stopped mid-write) is written over.
    const UserLogRecord record = call_record(node);
    auto number = io::with_critical_retries(node, [&] { return log.append(record); });
    if (!number) {
        io::report_if_critical(node, number.error(), io::kWriteErrorText);
        return;
    }
    if (*number * kRecord >= kUserLogLimit) trim(node, log, path, *number);
    io::close_shared(node, log.file());
}

}  // namespace zq::users
