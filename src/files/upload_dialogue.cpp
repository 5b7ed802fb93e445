/*
 * Takes one upload from the choice of protocol to the bookkeeping. upload_file drives it: it
 * reserves the name by creating an empty file, asks for the description while that file is held
 * open, and hands both path and descriptor to receive_file. A failed transfer deletes the file and
 * stops there. A success counts the upload, credits the time, stores the description and adds a
 * database record. The description is filled in two stages: the caller's answers before the
 * transfer, the size after it.
 */
#include "files/upload_dialogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "conferences/conferences.h"
#include "files/area_paths.h"
#include "files/download_dialogue.h"
#include "files/file_database.h"
#include "files/hidden_files.h"
#include "files/protocol_run.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/dos_error.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "node/event_log.h"

namespace zq::files {
namespace {

constexpr std::int64_t kDescriptionRetryMs = 4000;
// Limits how often store_upload_description reopens a file that was replaced under it: the eighth
// such open is used as it is.
constexpr int kMaxReopens = 8;
// Puts the text under the word "Uploaded" of the preview line, which starts after 15 columns of
// name, 7 of size and 3 blanks.
constexpr std::string_view kPreviewIndent = "                         ";

// Conference numbers start at 1, because 0 in a description means that the file belongs to none.
bool joined_any_conference(Node& node) {
    for (int conference = 1; conference <= formats::UploadDescription::kMaxConference; ++conference) {
        if (node.user.record.member_of(conference)) return true;
    }
    return false;
}

// Repeats until the caller names a conference they belong to. Returns 0, the value for no
// conference, when the answer is 0 or the connection is lost.
int ask_conference(Node& node, io::CallerDialogue& dialogue) {
    while (dialogue.connected()) {
        std::int32_t conference = dialogue.ask_number("Which Conference (? to List): ", 20);
        if (conference == 0) return 0;
        // A negative number is the sign to list the conferences, after which the question is asked
        // again.
        if (conference < 0) {
            conferences::list_conferences(node.config, dialogue);
            continue;
        }
        if (node.user.record.member_of(conference)) return conference;
        dialogue.put_line("You aren't a member of that Conference");
    }
    return 0;
}

std::uint64_t free_bytes(const std::filesystem::path& folder) {
    struct statvfs info {};
    // A failed query is shown as 0 bytes. That does not stop the upload, because the figure is for
    // display alone.
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize: 1000 blocks
    // of 4096 give 4096000. The cast makes the product 64 bits wide.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// The duration is always added to the allowance; the second part needs a divisor other than 0 and
// both times known. For 600 seconds and a divisor of 4, the allowance grows by 600 and then by
// 750, and bonus_today by 750. With a divisor of 0 it grows by 600 alone.
void credit_upload_time(Node& node, const TransferOutcome& outcome) {
    std::int64_t duration = outcome.seconds;
    node.call.time_allowance += duration;
    int divisor = node.config.upload_bonus_divisor;
    if (divisor != 0 && outcome.start_time != 0 && outcome.end_time != 0) {
        std::int64_t extra = duration + duration / divisor;
        node.call.time_allowance += extra;
        // Summed in 64 bits and then cut to the largest 32-bit value, so a large bonus stays at
        // the top instead of wrapping to a small one.
        std::uint64_t bonus = node.user.record.bonus_today + static_cast<std::uint64_t>(extra);
        node.user.record.bonus_today = static_cast<std::uint32_t>(std::min<std::uint64_t>(bonus, 0xFFFFFFFFu));
    }
}

}  // namespace

void append_upload_to_database(Node& node, const std::filesystem::path& path, std::string_view name) {
    // Logged before the checks, so the upload appears in the event log even when no database
    // record can be made.
    core::log_event(node, "received " + std::string(name));
    auto directory = checked_dos_directory(node.config.upload_path);
    struct stat info {};
    if (!directory || ::stat(path.c_str(), &info) != 0) return;
    formats::FileRecord record;
    record.name.set(name);
    record.attributes = formats::kAttributeArchive;
    // A DOS stamp carries no time zone, so the file's time is converted to local time before it is
    // packed.
    platform::DosDateTime stamp = platform::pack_dos_datetime(platform::to_local_seconds(info.st_mtime));
    record.time = stamp.time;
    record.date = stamp.date;
    // The size field is a signed 32-bit number: a file of 3 GB is recorded as 2147483647 instead
    // of turning negative.
    record.size = static_cast<std::int32_t>(std::min<std::int64_t>(info.st_size, 0x7FFFFFFF));
    (void)append_to_database(node.paths.to_host(node.config.bbs_path, database_file_name(download_area_label(1))),
                             *directory, record);
}

// Asks the questions and shows a preview of the directory entry, under which the caller types the
// text. The record comes back without its final size, which upload_file sets after the transfer.
formats::UploadDescription enter_upload_description(Node& node, io::CallerDialogue& dialogue, std::string_view name) {
    formats::UploadDescription record;
    record.uploader.set(platform::trim_trailing_blanks(node.call.caller_name));
    record.date.set(platform::date_text(node.clock.local_seconds()));
    record.name.set(name);
    dialogue.new_line();
    record.set_private(dialogue.ask_yes_no("Will this be a private file for the SYSOP (y/N)? ") == 'Y');
    // The conference question is skipped for a caller who belongs to none, as ask_conference could
    // not accept any number from them.
    if (joined_any_conference(node) && dialogue.ask_yes_no("Will this be a file for a Conference (y/N)? ") == 'Y')
        record.conference = static_cast<std::uint8_t>(ask_conference(node, dialogue));

    dialogue.put_line("Enter Description of File you're uploading (to 20 Lines):");
    dialogue.set_colour(io::kColourListing1);
    dialogue.put_text(io::format_text("   %-12.12s", std::string(name).c_str()));
    dialogue.set_colour(io::kColourListing2);
    // The size is not known before the transfer, so the preview shows a placeholder.
    dialogue.put_text("   ???K");
    dialogue.set_colour(io::kColourListing3);
    dialogue.put_line("   Uploaded " + std::string(record.date.text()));
    // The sysop's own uploads carry no uploader line, just as entry_of leaves the name out when
    // the file is installed.
    if (!is_sysop_name(node.config, record.uploader.text()))
        dialogue.put_line(std::string(kPreviewIndent) + "Uploaded by " + std::string(record.uploader.text()));
    if (record.conference != 0)
        dialogue.put_line(std::string(kPreviewIndent) + io::format_text("File for Conference %d", record.conference));
    dialogue.set_colour(io::kColourFile);
    // An empty line ends the description, so it cannot contain blank lines. A lost connection also
    // ends the loop, and what was typed so far is kept.
    for (std::size_t line = 0; line < formats::UploadDescription::kLineCount && dialogue.connected(); ++line) {
        std::string text = dialogue.ask(io::format_text("%2d:                      ", static_cast<int>(line + 1)),
                                        formats::UploadDescription::kMaxTypedLine, io::Echo::Text);
        if (text.empty()) break;
        record.lines[line].set(text);
    }
    return record;
}

int store_upload_description(Node& node, io::CallerDialogue& dialogue, const formats::UploadDescription& record) {
    dialogue.new_line();
    dialogue.put_line("Upload Successful-Thank you");
    std::filesystem::path path = node.paths.to_host(node.config.bbs_path, "UPLOADS.DSC");
    bool told = false;
    for (int reopens = 0;;) {
        // Opened with all sharing denied, so two nodes cannot both seek to the same end and write
        // over each other's record.
        auto file = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyAll,
                                                platform::Create::IfMissing});
        // The sysop's review replaces the file by rename: an open that reached the old one just
        // before would append to a file nobody reads again.
        if (file && !platform::still_named(*file, path) && ++reopens < kMaxReopens) continue;
        if (file) {
            auto end = file->seek(0, platform::Origin::End);
            auto bytes = record.encode();
            auto written = end ? file->write(bytes) : fail(end.error());
            // Closed before either result is examined, so the file is released on the error paths
            // too. The close has a result of its own, which counts as a failed store.
            int closed = file->close();
            if (!written) return written.error();
            if (closed != 0) return closed;
            break;
        }
        // Access denied is taken to mean that another node holds the file and leads to a retry.
        // Any other error ends the attempt at once.
        if (file.error() != platform::kDosAccessDenied) {
            dialogue.put_line(io::format_text("Fatal Error %d (UPLOADS.DSC)-Abort", file.error()));
            return file.error();
        }
        // The wait has no limit of its own; a lost connection is what ends it while the file stays
        // locked.
        if (!dialogue.connected()) return file.error();
        if (!told) dialogue.put_line("File in use by another caller-Waiting for File Access");
        told = true;
        node.clock.sleep_ms(kDescriptionRetryMs);
    }
    // Done after the record is written. If the file cannot be hidden, the caller is told, but the
    // result is still 0.
    if (record.is_private()) {
        auto folder = node.paths.to_host(node.config.upload_path);
        if (set_hidden(folder, record.name.text(), true) != 0) dialogue.put_line("Unable to Make File Private!");
    }
    return 0;
}

int upload_file(Node& node, io::CallerDialogue& dialogue) {
    // Lives until the function returns, so the node shows as busy during the questions as well as
    // the transfer.
    TransferMark mark(node);
    TransferRequest request = select_protocol(node, dialogue, true, "Upload a File");
    dialogue.set_colour(io::kColourFile);
    if (request.letter == kQuit) return 1;
    std::filesystem::path folder = node.paths.to_host(node.config.upload_path);
    dialogue.put_text("Space Remaining on Upload Drive: ");
    dialogue.set_colour(io::kColourListing2);
    dialogue.put_line(io::format_text("%llu Bytes", static_cast<unsigned long long>(free_bytes(folder))));
    dialogue.set_colour(io::kColourFile);

    // A name that is no safe DOS name (a device, a separator) gets no file, and an existing file
    // (in any case) is never written over.
    auto target = configured_file(node.paths, node.config.upload_path, request.name);
    // O_EXCL makes the check and the creation one step, so two nodes that choose the same name at
    // once cannot both get it. Holding the new file reserves the name while the description is
    // typed.
    int fd = target ? ::open(target->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660) : -1;
    if (fd < 0) {
        dialogue.put_line("Can't open file-abort");
        return 1;
    }
    // find_protocol searches this vector, so it is kept alive until receive_file has returned.
    std::vector<Protocol> protocols = transfer_protocols(node);
    const Protocol* protocol = find_protocol(protocols, request.letter);
    formats::UploadDescription record = enter_upload_description(node, dialogue, request.name);
    io::comlog_write(node, ' ', node.config.upload_path + request.name);
    dialogue.put_line("Ready to start");

    // receive_file takes over the descriptor, so there is no close here on either outcome.
    TransferOutcome outcome = receive_file(node, dialogue, *protocol, *target, fd, request.name);
    dialogue.new_line();
    std::error_code error;
    if (!outcome.ok) {
        // The failed receive leaves an empty or partial file under the reserved name; without this
        // the next attempt at the same name would be refused.
        std::filesystem::remove(*target, error);
        io::comlog_write(node, 'U', "UPLD");
        return 0;
    }
    add_saturating(node.user.record.uploads, 1);
    node.stats.new_files = true;
    credit_upload_time(node, outcome);
    // Has to come before the store below, which encodes the record as it stands.
    record.set_size(std::filesystem::file_size(*target, error));
    (void)store_upload_description(node, dialogue, record);
    // Runs whether or not the description could be stored. It has to stay ahead of the utimensat
    // call at the end, which sets the file's time to now, because the record takes its stamp from
    // the time the file has at this point.
    append_upload_to_database(node, *target, request.name);
    dialogue.new_line();
    show_transfer_summary(node, dialogue, outcome.seconds);
    io::comlog_write(node, 'S', "UPLD");
    ::utimensat(AT_FDCWD, target->c_str(), nullptr, 0);
    return 0;
}

}  // namespace zq::files
