/*
 * Takes a caller from the download limits to a finished transfer and books the result.
 * download_file drives it: it checks ratio and daily kilobytes, lets the caller pick a protocol,
 * then either measures one file or has build_batch_list collect several, and hands the request to
 * send_files. The files that went through feed the history and the counters in node.user.record,
 * which must be raised before show_transfer_summary prints them and update_user saves them.
 */
#include "files/download_dialogue.h"

#include <sys/stat.h>

#include <cstdio>
#include <limits>
#include <system_error>

#include "files/area_paths.h"
#include "files/download_history.h"
#include "files/name_rules.h"
#include "files/protocol_run.h"
#include "formats/batch_list.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "io/time_limit.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "users/user_file.h"
#include "node/event_log.h"

namespace zq::files {
namespace {

constexpr int kHighestLimitedLevel = 4;
constexpr std::size_t kNameLength = 13;
constexpr std::size_t kMaxBatchFiles = 99;
constexpr int kBellRings = 5;
constexpr std::int64_t kBellGapMs = 400;

// Clamping first keeps the index inside the level tables for a caller_level outside the known
// range; within it, level 3 gives index 2.
std::size_t level_index(Node& node) {
    return static_cast<std::size_t>(std::clamp(node.call.caller_level, kNewCallerLevel, kSysopLevel) - 1);
}

// Only explains the refusal; the calling code must do the refusing. The limit shown is the table
// entry that ratio_exceeded tests.
void tell_ratio(Node& node, io::CallerDialogue& dialogue, bool batch) {
    const formats::UserRecord& record = node.user.record;
    int limit = node.config.level_transfer_ratio[level_index(node)];
    if (batch) {
        dialogue.set_colour(io::kColourMail);
        dialogue.put_line("This File Would Cause Your Upload to Download Ratio to be Exceeded:");
        dialogue.put_line(io::format_text("You have Downloaded %d Files, and Uploaded %d-Callers with Access", record.downloads,
                                 record.uploads));
        dialogue.put_line(io::format_text("Level %d Must Upload at Least 1 File for Every %d Downloaded", node.call.caller_level,
                                 limit));
    } else {
        dialogue.put_line(io::format_text("You have downloaded %d files, and uploaded %d-callers with access", record.downloads,
                                 record.uploads));
        dialogue.put_line(io::format_text("level %d must upload at least 1 file for every %d downloaded", node.call.caller_level,
                                 limit));
    }
    dialogue.wait_for_enter();
}

std::optional<std::int64_t> size_of(const std::filesystem::path& path) {
    auto file = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!file) return std::nullopt;
    auto size = file->size();
    if (!size) return std::nullopt;
    return *size;
}

// Each bell is flushed before its pause, as buffered bells could otherwise reach the caller all at
// once. A lost connection ends the ringing early.
void ring_bell(Node& node, io::CallerDialogue& dialogue) {
    if (node.term.prompt_bell != 7) return;
    for (int ring = 0; ring < kBellRings && dialogue.connected(); ++ring) {
        dialogue.put_text("\a");
        io::flush_output(node);
        node.clock.sleep_ms(kBellGapMs);
    }
}

std::string dos_path_of(const FoundFile& file) { return file.directory + file.name; }

}  // namespace

// The sum is formed in 64 bits and then capped: 65530 plus 10 stores 65535 and not 4. A negative
// amount counts as 0, so the counter never goes down.
void add_saturating(std::uint16_t& counter, std::int64_t amount) {
    std::int64_t sum = static_cast<std::int64_t>(counter) + std::max<std::int64_t>(amount, 0);
    counter = static_cast<std::uint16_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::uint16_t>::max()));
}

std::string minutes_and_seconds(std::int64_t seconds) {
    return io::format_text("%3ld Minutes, %2ld Seconds", static_cast<long>(seconds / 60), static_cast<long>(seconds % 60));
}

// Adding 1 to the uploads avoids a division by zero. The division drops the remainder: with a
// limit of 10 and 1 upload, 19 downloads give 19 / 2 = 9 and pass, 20 give 10 and are refused. The
// file being asked for is not part of in_batch, so the test looks at what was taken before it.
bool ratio_exceeded(Node& node, int in_batch) {
    int limit = node.config.level_transfer_ratio[level_index(node)];
    if (limit == 0 || node.call.caller_level > kHighestLimitedLevel) return false;
    const formats::UserRecord& record = node.user.record;
    std::int64_t ratio = (static_cast<std::int64_t>(record.downloads) + in_batch) / (record.uploads + 1);
    return ratio >= limit;
}

// With 0 seconds nothing is shown or saved and only the colour is set. Otherwise the totals come
// straight from the record, so the transfer must already be added to it.
void show_transfer_summary(Node& node, io::CallerDialogue& dialogue, std::uint32_t seconds) {
    if (seconds != 0) {
        dialogue.put_text("Transfer Time was: ");
        dialogue.set_colour(io::kColourListing2);
        dialogue.put_line(io::format_text("%ld:%02ld", static_cast<long>(seconds / 60), static_cast<long>(seconds % 60)));
        dialogue.set_colour(io::kColourFile);
        dialogue.put_text("Total Uploads:     ");
        dialogue.put_line(std::to_string(node.user.record.uploads));
        dialogue.put_text("Total Downloads:   ");
        dialogue.put_line(std::to_string(node.user.record.downloads));
        users::update_user(node, false);
    }
    dialogue.set_colour(io::kColourFile);
}

// The marks appear after the update has succeeded, when the plan is filled in. A missing path or a
// failed update shows none and does not stop the rest of the bookkeeping.
void record_download_history(Node& node, io::CallerDialogue& dialogue, const std::vector<std::string>& names) {
    for (const std::string& name : names) core::log_event(node, "sent " + name);
    dialogue.put_text("Updating History");
    HistoryPlan plan;
    auto path = configured_file(node.paths, node.config.bbs_path, kHistoryFileName);
    if (path && update_download_history(*path, names, &plan) == 0) {
        dialogue.put_text(std::string(plan.dots, '.'));
        dialogue.put_text(std::string(plan.writes.size(), '*'));
    }
    dialogue.new_line();
}

// The list file and request.batch_files grow together, one entry per accepted name, and
// batch_seconds sums their estimates. A name is checked for form, match, access, confirmation,
// ratio, readable size and time, in that order; failing one of these returns to the prompt and
// keeps the earlier entries. Each kQuit return after the list is created removes it again, so the
// caller has nothing to clean up.
char build_batch_list(Node& node, io::CallerDialogue& dialogue, TransferRequest& request) {
    request.batch_files.clear();
    request.batch_seconds = 0;
    auto list_path = configured_file(node.paths, node.config.bbs_path,
                                     formats::batch_list_name(request.letter, node.config.node_number));
    std::optional<platform::ShareFile> list;
    if (list_path) {
        std::error_code error;
        std::filesystem::remove(*list_path, error);
        auto created = platform::share_open(
            *list_path, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::Truncate});
        if (created) list = std::move(*created);
    }
    if (!list) {
        dialogue.put_line("Unable to Configure for Download - Abort");
        dialogue.wait_for_enter();
        return kQuit;
    }
    request.batch_list = *list_path;
    dialogue.set_colour(io::kColourListing2);
    dialogue.put_line("Batch Download Requested:  Each File Name Must be Entered Seperately");
    while (dialogue.connected()) {
        dialogue.set_colour(io::kColourListing1);
        dialogue.put_line("Enter Name of One File to Download.  If Finished, Enter an Empty Line.");
        dialogue.set_colour(io::kColourListing3);
        std::string name = platform::upper_case(dialogue.ask("(Enter \"Q\" to Abort): ", kNameLength, io::Echo::Text));
        dialogue.set_colour(io::kColourFile);
        if (name.empty()) break;
        if (name == "Q") {
            // Closed before the removal because some systems refuse to delete a file that is still
            // open.
            list->close();
            std::error_code error;
            std::filesystem::remove(*list_path, error);
            request.batch_files.clear();
            dialogue.put_line("Download Aborted");
            dialogue.wait_for_enter();
            return kQuit;
        }
        if (names_outside_area(name, true)) {
            dialogue.put_line("Invalid File Name: Names Cannot Contain Blackslashes or Colons.");
            continue;
        }
        FileSearch search(node, dialogue);
        search.hide_private_files = node.call.caller_level < kSysopLevel;
        int found = find_for_download(node, search, name);
        bool accepted = found > 0 && search.found();
        if (accepted && !path_access_allowed(node, search.found()->directory)) {
            dialogue.put_line("You're Access Level is too Low to Download That File");
            dialogue.wait_for_enter();
            accepted = false;
        }
        // The match can differ from the typed name, which was put in upper case; then only a Y
        // takes it.
        if (accepted && search.found()->name != name &&
            dialogue.ask_yes_no("Download " + search.found()->name + " (y/N)? ") != 'Y')
            accepted = false;
        if (!accepted) {
            dialogue.put_line("File not Found");
            continue;
        }
        // Files accepted so far count as downloads here, though the record is only raised after
        // the transfer.
        if (ratio_exceeded(node, static_cast<int>(request.batch_files.size()))) {
            tell_ratio(node, dialogue, true);
            continue;
        }
        const FoundFile& file = *search.found();
        auto size = size_of(file.host_path);
        if (!size) {
            dialogue.put_line("Cannot Open File");
            continue;
        }
        std::int64_t seconds = estimate_transfer_seconds(*size, node.com.current_rate);
        // The whole batch must fit: with 500 seconds collected and 650 left, a file of 200 is
        // refused because 700 exceeds 650. An exact fit passes.
        if (request.batch_seconds + seconds > io::check_time_limit(node)) {
            dialogue.put_line("Not Enough Time Left for That File");
            continue;
        }
        // A 100th acceptable name is not added; it ends the entry, and the batch goes on with the
        // 99 before it.
        if (request.batch_files.size() >= kMaxBatchFiles) {
            dialogue.put_line("Ready to Begin Download");
            break;
        }
        dialogue.set_colour(io::kColourListing2);
        dialogue.put_line(io::format_text("File %s: Size = %ld Bytes, Time Required = %s", file.name.c_str(),
                                 static_cast<long>(*size), minutes_and_seconds(seconds).c_str()));
        dialogue.set_colour(io::kColourFile);
        request.batch_seconds += seconds;
        std::string line = formats::format_batch_line(file.directory, file.name);
        (void)list->write(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
        io::comlog_write(node, 'b', file.name);
        // Stores a copy, as search ends with this pass of the loop.
        request.batch_files.push_back(file);
        node.console.transfer.xfer_files_total = static_cast<std::uint16_t>(request.batch_files.size());
    }
    list->close();
    if (request.batch_files.empty()) {
        std::error_code error;
        std::filesystem::remove(*list_path, error);
        return kQuit;
    }
    dialogue.put_line("Ready to Begin Download");
    request.name = request.batch_files.front().name;
    return request.letter;
}

// The limits are tested before the protocol menu, so a refused caller is not asked anything
// further. Once send_files has run the result is 0 even when the transfer failed; the log tells
// the difference.
int download_file(Node& node, io::CallerDialogue& dialogue) {
    TransferMark mark(node);
    dialogue.set_colour(io::kColourFile);
    if (ratio_exceeded(node, 0)) {
        tell_ratio(node, dialogue, false);
        return 1;
    }
    int daily_kb = node.config.level_daily_kb[level_index(node)];
    // Using exactly the allowance still passes: with 500 KB allowed, 500 used goes on and 501 is
    // refused. The size of the coming file plays no part, and a limit of 0 is no exemption, unlike
    // in ratio_exceeded.
    if (daily_kb < node.user.record.kb_today) {
        dialogue.put_line(io::format_text("You have downloaded %dKB today-callers with access_level %d cannot",
                                 node.user.record.kb_today, node.call.caller_level));
        dialogue.put_line(io::format_text("download more that %dKB per day", daily_kb));
        dialogue.wait_for_enter();
        return 1;
    }
    TransferRequest request = select_protocol(node, dialogue, false, "Download a File");
    if (request.letter == kQuit) return 1;
    if (request.batch && build_batch_list(node, dialogue, request) == kQuit) return 1;
    // Kept in a local so that a pointer into the list stays valid until send_files has used it.
    std::vector<Protocol> protocols = transfer_protocols(node);
    const Protocol* protocol = find_protocol(protocols, request.letter);
    if (protocol == nullptr) return 1;

    std::int64_t total_bytes = 0;
    if (!request.batch) {
        auto size = size_of(request.found->host_path);
        if (!size) {
            dialogue.put_line("Cannot Open File-Download Aborted");
            return 1;
        }
        if (*size == 0) {
            dialogue.put_line("File Bad-Download Aborted");
            return 1;
        }
        std::int64_t seconds = estimate_transfer_seconds(*size, node.com.current_rate);
        if (seconds > io::check_time_limit(node)) {
            dialogue.put_line("Not Enough Time Left-Abort");
            return 1;
        }
        request.batch_seconds = seconds;
        dialogue.put_text(request.name + ": ");
        dialogue.set_colour(io::kColourListing2);
        dialogue.put_line(io::format_text("%ld Bytes", static_cast<long>(*size)));
        dialogue.set_colour(io::kColourFile);
        dialogue.put_text("Estimated Transfer Time: ");
        dialogue.set_colour(io::kColourListing2);
        dialogue.put_line(minutes_and_seconds(seconds));
        dialogue.set_colour(io::kColourFile);
        io::comlog_write(node, ' ', dos_path_of(*request.found));
    } else {
        io::comlog_write(node, ' ', node.config.bbs_path + request.batch_list.filename().string());
    }

    TransferOutcome outcome = send_files(node, dialogue, *protocol, request);
    dialogue.new_line();
    ring_bell(node, dialogue);

    // A batch that broke off midway takes the other branch, where its finished files are counted
    // and the log gets U instead of S.
    if (!outcome.ok && outcome.files.empty()) {
        io::comlog_write(node, 'U', "DNLD");
    } else {
        std::vector<std::string> names;
        for (const std::filesystem::path& sent : outcome.files) {
            names.push_back(platform::upper_case(sent.filename().string()));
            auto size = size_of(sent);
            total_bytes += size.value_or(0);
        }
        record_download_history(node, dialogue, names);
        add_saturating(node.user.record.downloads, static_cast<std::int64_t>(names.size()));
        // Rounded up once for the whole transfer: 1025 bytes in total give 2 KB, and three files
        // of 100 bytes give 1 KB rather than 3.
        add_saturating(node.user.record.kb_today, (total_bytes + 1023) / 1024);
        // At least 1, because show_transfer_summary skips the totals for 0 seconds and a very
        // short transfer would go unreported.
        show_transfer_summary(node, dialogue, std::max<std::uint32_t>(outcome.seconds, 1));
        io::comlog_write(node, outcome.ok ? 'S' : 'U', "DNLD");
    }
    users::update_user(node, false);
    // The list served only this transfer. A failed removal is ignored; build_batch_list tries to
    // clear a leftover of the same name before it starts.
    if (request.batch) {
        std::error_code error;
        std::filesystem::remove(request.batch_list, error);
    }
    return 0;
}

}  // namespace zq::files
