#include "users/user_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/critical_error.h"
#include "io/disconnect.h"
#include "io/shared_access.h"
#include "io/text_format.h"
#include "node/console_text.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/record_file.h"
#include "platform/text.h"
#include "users/current_file.h"

namespace zq::users {
namespace {

using formats::UserRecord;
using UserFile = platform::RecordFile<UserRecord>;
using Bytes = UserFile::Bytes;

// The search reads this many records per read, so even a large file takes few calls.
constexpr std::size_t kBlockRecords = 32;
constexpr std::string_view kSystemAvailable = "System Available";

// Both create the file: a new board has no callers yet, which is no reason to stop the node.
platform::OpenMode reading_mode() {
    return {platform::Access::ReadWrite, platform::Share::DenyWrite, platform::Create::IfMissing};
}

platform::OpenMode writing_mode() {
    return {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing};
}

Result<UserFile, int> open_user_file(Node& node, platform::OpenMode mode) {
    auto file = open_current(node, node.config.bbs_path, node.config.user_file_name, mode);
    if (!file) return fail(file.error());
    return UserFile(std::move(*file));
}

struct Found {
    std::int32_t number = 0;   // from 1; 0 when no record carries the name
    Bytes bytes{};
};

// Reads the whole file from its start in blocks; the first record whose name is name wins. A
// partial record at the end is no record.
Found search(Node& node, UserFile& file, std::string_view name) {
    Found found;
    std::vector<std::uint8_t> block(kBlockRecords * UserRecord::kSize);
    std::int32_t number = 0;
    for (;;) {
        auto got = io::with_critical_retries(node, [&] { return file.read_block(number + 1, block); });
        if (!got) io::report_if_critical(node, got.error(), io::kReadErrorText);
        std::size_t records = got ? *got : 0;
        for (std::size_t i = 0; i < records; ++i) {
            ++number;
            std::span<const std::uint8_t, UserRecord::kSize> record(block.data() + i * UserRecord::kSize,
                                                                     UserRecord::kSize);
            if (formats::record_name(record) == name) {
                found.number = number;
                std::copy(record.begin(), record.end(), found.bytes.begin());
                return found;
            }
        }
        if (records < kBlockRecords) return found;
    }
}

bool read_record(Node& node, UserFile& file, std::int32_t number, Bytes& out) {
    auto got = io::with_critical_retries(node, [&] { return file.read_bytes(number); });
    if (!got) io::report_if_critical(node, got.error(), io::kReadErrorText);
    if (!got || !*got) return false;
    out = **got;
    return true;
}

void log_not_updated(Node& node, std::string_view record_name, std::string_view reason) {
    std::string name(record_name);
    io::comlog_write(node, io::kLogUserFileError, io::format_text("User File Not Updated. Caller Was: %s", name.c_str()));
    io::comlog_write(node, io::kLogUserFileError, reason);
}

// The search found a record that is not the caller's: writing would put one caller's call into
// another's record, so the node stops.
[[noreturn]] void consistency_error(Node& node, std::int32_t number, std::string_view found_name) {
    std::string caller = node.call.caller_name;
    std::string found(found_name);
    io::put_line(node, "Program Error.  Please Hangup");
    io::flush_output(node);
    console::console_print(node, io::format_text("Search for caller %s returned record number %d, caller %s\n",
                                                 caller.c_str(), number, found.c_str()));
    node.run.exit_code = ExitCode::UserFileError;
    core::exit_program(node, "Error Exit");
}

std::uint32_t seconds32(std::int64_t seconds) {
    return static_cast<std::uint32_t>(std::max<std::int64_t>(0, seconds));
}

template <typename T>
T clamped(std::int64_t value) {
    return static_cast<T>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<T>::max()));
}

// The call's values over the record as the file holds it; the fields the call does not own (the
// subscription expiry, the reserved bytes) stay as stored.
UserRecord merge(Node& node, UserRecord stored, bool call_ending) {
    const UserRecord& call = node.user.record;
    std::int64_t now = node.clock.local_seconds();
    stored.name.assign(node.call.caller_name);   // cut to the field as the search expects
    stored.seconds_today =
        seconds32(node.limits.seconds_used_earlier + std::max<std::int64_t>(0, now - node.call.call_start));
    std::int64_t previous = node.user.previous_call != 0 ? node.user.previous_call : node.call.call_start;
    stored.last_call = seconds32(!call_ending && node.call.connected() ? previous : now);
    stored.last_message_scan =
        node.user.read_messages || call.last_message_scan == 0 ? seconds32(now) : call.last_message_scan;
    stored.last_file_scan =
        node.user.searched_new_files || call.last_file_scan == 0 ? seconds32(now) : call.last_file_scan;
    stored.password = call.password;
    stored.password_hash = call.password_hash;
    stored.street = call.street;
    stored.city = call.city;
    stored.state = call.state;
    stored.zip = call.zip;
    stored.country = call.country;
    stored.home_phone = call.home_phone;
    stored.work_phone = call.work_phone;
    stored.is_sysop = call.is_sysop;
    stored.birth_month = call.birth_month;
    stored.birth_day = call.birth_day;
    stored.birth_year = call.birth_year;
    stored.expert = call.expert;
    // A level the sysop set on another node during the call stands, unless this call changed the
    // level itself (a key at its own console).
    const auto& known = node.user.level_on_file;
    if (!known || node.call.caller_level != *known) stored.level = clamped<std::uint8_t>(node.call.caller_level);
    stored.line_feeds = node.term.line_feeds;
    stored.prompt_bell = node.term.prompt_bell;
    stored.uploads = call.uploads;
    stored.downloads = call.downloads;
    stored.keep = call.keep;
    stored.calls_today = call.calls_today;
    stored.kb_today = call.kb_today;
    stored.screen_length = clamped<std::uint8_t>(node.term.screen_length);
    stored.bonus_today = call.bonus_today;
    stored.conferences = {};
    for (int k = 1; k <= UserRecord::kConferences; ++k) stored.set_member(k, call.member_of(k));
    return stored;
}

}  // namespace

std::int32_t find_user(Node& node, std::string_view name) {
    std::string wanted = platform::upper_case(name);
    auto file = open_user_file(node, reading_mode());
    if (!file) {
        if (!node.call.connected()) {
            node.user.found = {};
            node.user.looked_up_name.clear();
            return 0;
        }
        io::put_line(node, io::format_text("Fatal Error %d-Abort", file.error()));
        io::flush_output(node);
        io::disconnect_caller(node);
        core::exit_abnormal(node, ExitCode::UserFileError);
    }
    // An empty name would find the first free record.
    Found found = wanted.empty() ? Found{} : search(node, *file, wanted);
    io::close_shared(node, file->file());

    if (found.number != 0) {
        node.user.found = UserRecord::decode(found.bytes);
        node.user.looked_up_name = node.user.found.name.text();
        return found.number;
    }
    node.user.found = {};
    node.user.looked_up_name.clear();
    if (!node.call.local_session && node.call.rate_index == 0 && node.com.current_rate < node.config.min_baud_rate) {
        node.call.caller_name = "Low Baud Caller";
        io::put_line(node, io::format_text("This BBS Does not accept callers at less than %d baud at this time",
                                           static_cast<int>(node.config.min_baud_rate)));
        io::disconnect_caller(node);
    }
    return 0;
}

void update_user(Node& node, bool call_ending) {
    if (node.call.caller_name == kSystemAvailable) return;
    // The name as the record holds it, so that the next save finds what this one wrote.
    const std::string name = node.call.caller_name.substr(0, UserRecord::kNameSize - 1);
    // The record's name, or the name the caller gave when no record was made for him yet.
    std::string stored_name = node.user.record.is_free() ? name : node.user.record.name.text();
    if (name.empty()) return log_not_updated(node, stored_name, kReasonNameMissing);
    if (node.user.password_length == 0) return log_not_updated(node, stored_name, kReasonPasswordMissing);
    if (node.user.password_length <= 3) return log_not_updated(node, stored_name, kReasonNoAccess);

    // A first look without holding others up; the write below confirms it under the lock.
    std::int32_t number = 0;
    if (auto file = open_user_file(node, reading_mode())) {
        number = search(node, *file, name).number;
        io::close_shared(node, file->file());
    }

    auto file = open_user_file(node, writing_mode());
    if (!file) {
        io::put_line(node, "Error updating user file-aborted");
        return log_not_updated(node, stored_name, kReasonNoAccess);
    }
    Bytes bytes{};
    bool on_file = number != 0 && read_record(node, *file, number, bytes) && formats::record_name(bytes) == name;
    if (!on_file) {
        // The file changed since the first look (or the caller is new): another node may have
        // written this caller meanwhile.
        Found found = search(node, *file, name);
        number = found.number;
        bytes = found.bytes;
        on_file = number != 0;
    }
    // The last guard before writing: the record written over must be the caller's own.
    if (on_file && formats::record_name(bytes) != name) consistency_error(node, number, formats::record_name(bytes));

    // A caller whose record was cleared during the call was deleted by the sysop meanwhile: he is
    // not written back in again.
    Bytes own{};
    if (!on_file && node.user.level_on_file && node.call.record_number > 0 &&
        read_record(node, *file, node.call.record_number, own) && formats::record_name(own).empty()) {
        io::close_shared(node, file->file());
        return log_not_updated(node, stored_name, kReasonDeleted);
    }
    if (!on_file) {
        auto records = file->count();
        if (!records) {
            io::put_line(node, "Error updating user file-aborted");
            return log_not_updated(node, stored_name, kReasonNoAccess);
        }
        console::console_print(node, "\n");
        // A partial record at the end is overwritten by the new one.
        number = static_cast<std::int32_t>(*records) + 1;
    }
    UserRecord merged = merge(node, on_file ? UserRecord::decode(bytes) : node.user.record, call_ending);
    int write_error = file->write(number, merged);
    if (write_error != 0) io::report_if_critical(node, write_error, io::kWriteErrorText);
    bool closed = io::close_shared(node, file->file()) == 0;
    bool written = write_error == 0;
    if (!written || !closed) return log_not_updated(node, stored_name, kReasonNoAccess);
    node.user.record = merged;
    node.call.record_number = number;
    node.call.caller_level = merged.level;
    node.user.level_on_file = merged.level;
}

}  // namespace zq::users
