/*
 * Adds a transfer's names to the history file in two stages. plan_history_update works on the
 * file's bytes alone and returns the records to write and the new length; update_download_history
 * reads the file, asks for the plan and carries it out. The file stays open with all sharing
 * denied from the read to the last write, so the offsets in the plan still fit when they are used.
 */
#include "files/download_history.h"

#include <algorithm>
#include <cerrno>

#include "files/area_paths.h"
#include "platform/dos_error.h"
#include "platform/record_file.h"
#include "platform/text.h"

namespace zq::files {
namespace {

struct Pending {
    std::string name;
    std::int32_t downloads = 0;
};

std::vector<Pending> pending_names(const std::vector<std::string>& names) {
    std::vector<Pending> pending;
    for (const auto& name : names) {
        if (name.empty() || name.front() == ' ' || name.size() > formats::HistoryRecord::kNameWidth) continue;
        bool merged = false;
        for (auto& each : pending) {
            if (platform::equal_ignoring_case(each.name, name)) {
                ++each.downloads;
                merged = true;
                break;
            }
        }
        if (!merged) pending.push_back({name, 1});
    }
    return pending;
}

}  // namespace

HistoryPlan plan_history_update(std::span<const std::uint8_t> file, const std::vector<std::string>& names) {
    constexpr std::size_t kSize = formats::HistoryRecord::kSize;
    HistoryPlan plan;
    plan.length = file.size();
    std::vector<Pending> pending = pending_names(names);

    std::size_t index = 0;
    for (; (index + 1) * kSize <= file.size() && !pending.empty(); ++index) {
        if (index % 500 == 0) ++plan.dots;
        auto record = formats::HistoryRecord::decode(file.subspan(index * kSize).first<kSize>());
        // index stays on this record, so the search for the end of the data goes on from here.
        if (!record) break;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (!record->names(it->name)) continue;
            formats::HistoryRecord updated = *record;
            // Comparing with the maximum less the addition avoids a sum that could overflow; a
            // count too close to the maximum stops there.
            updated.count = record->count > formats::HistoryRecord::kMaxCount - it->downloads
                                ? formats::HistoryRecord::kMaxCount
                                : record->count + it->downloads;
            plan.writes.push_back({index * kSize, updated.encode()});
            // The erase invalidates the iterator, so the loop must be left at once.
            pending.erase(it);
            break;
        }
    }
    if (pending.empty()) return plan;

    // Find where the data ends when the walk above stopped early for want of pending names.
    while ((index + 1) * kSize <= file.size() && file[index * kSize] != formats::HistoryRecord::kEndMark) ++index;
    std::size_t offset = index * kSize;
    for (const auto& each : pending) {
        formats::HistoryRecord added;
        added.name = each.name;
        added.count = each.downloads;
        plan.writes.push_back({offset, added.encode()});
        offset += kSize;
    }
    // With the end at index 10 and two new names, offset is 12 records: a file of 15 is cut to 12,
    // one of 11 grows to 12.
    plan.truncate = offset < file.size();
    plan.length = plan.truncate ? offset : std::max(offset, file.size());
    return plan;
}

int update_download_history(const std::filesystem::path& path, const std::vector<std::string>& names,
                            HistoryPlan* plan_out) {
    auto history = platform::RecordFile<formats::HistoryRecord>::open(
        path, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing});
    if (!history) return history.error();
    platform::ShareFile& file = history->file();
    auto size = file.size();
    if (!size) return size.error();
    if (*size < 0 || static_cast<std::uint64_t>(*size) > kMaxHistoryBytes) return platform::dos_error_of(EFBIG);
    // The plan sees the whole file, a partial record at its end too: an append may have to cut it off.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    auto got = file.read(bytes);
    if (!got) return got.error();
    // A short read must not leave zero filler for the plan to take as records.
    bytes.resize(*got);

    HistoryPlan plan = plan_history_update(bytes, names);
    for (const auto& write : plan.writes) {
        // Record numbers start at 1, so offset 0 is record 1.
        const auto number = static_cast<std::int64_t>(write.offset / formats::HistoryRecord::kSize) + 1;
        if (int error = history->write_bytes(number, write.record); error != 0) return error;
    }
    if (plan.truncate) {
        if (int error = file.truncate(static_cast<std::int64_t>(plan.length)); error != 0) return error;
    }
    if (plan_out != nullptr) *plan_out = plan;
    return history->close();
}

}  // namespace zq::files
