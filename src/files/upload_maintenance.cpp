/*
 * Deletes, adds, hides and shows waiting uploads on typed commands, and keeps the matching records
 * of the descriptions file in step. An edit opens that file denying other openers, loads its whole
 * records into one buffer and scans for the name; removal then writes a shortened buffer as a new
 * file, while a visibility change overwrites one record in place. Matching is exact, so the
 * commands upper-case a typed name before looking it up. Functions that report failure by their
 * result have mostly told the caller why already.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "files/area_paths.h"
#include "files/hidden_files.h"
#include "files/upload_dialogue.h"
#include "files/upload_review.h"
#include "io/shared_access.h"
#include "node/node.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "users/current_file.h"

namespace zq::files {
namespace {

using formats::UploadDescription;

constexpr std::string_view kDescriptionsName = "UPLOADS.DSC";
constexpr std::string_view kNotInDescriptions = "File Not Found in Upload Descriptions";
// Far beyond any real upload directory; a larger file is refused rather than read whole.
constexpr std::int64_t kMaxDescriptionsBytes = 64LL * 1024 * 1024;

// Read and write under one exclusive open, so no other opener can change the records between the
// scan and the write. With Create::No a missing file is a failed open and not a new empty file.
constexpr platform::OpenMode kUpdateAlone{platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::No};

// The whole records of the file (a record cut short at the end is no record).
std::optional<std::vector<std::uint8_t>> read_records(platform::ShareFile& file) {
    // An empty file gives an empty vector, which is a success; nullopt means the size, the seek or
    // the read failed, or the file is over the limit.
    auto size = file.size();
    if (!size || *size > kMaxDescriptionsBytes || !file.seek(0, platform::Origin::Begin)) return std::nullopt;
    // Integer division drops a partial tail: three and a half records give a buffer of three.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size) / UploadDescription::kSize *
                                    UploadDescription::kSize);
    // A short read has to fail, because the unread rest of the buffer is zeros that a rewriting
    // caller would store as records.
    auto read = file.read(bytes);
    if (!read || *read != bytes.size()) return std::nullopt;
    return bytes;
}

// Views the vector without copying, so the span is good only until bytes changes. The caller must
// make sure that a whole record starts at offset; nothing is checked here.
std::span<const std::uint8_t, UploadDescription::kSize> record_at(const std::vector<std::uint8_t>& bytes,
                                                                 std::size_t offset) {
    return std::span<const std::uint8_t, UploadDescription::kSize>(bytes.data() + offset, UploadDescription::kSize);
}

// Offset of the first record of name, or npos.
std::size_t find_record(const std::vector<std::uint8_t>& bytes, std::string_view name) {
    // Stepping by whole records stays in bounds because read_records returns a multiple of kSize.
    for (std::size_t offset = 0; offset < bytes.size(); offset += UploadDescription::kSize) {
        if (UploadDescription::decode(record_at(bytes, offset)).name.text() == name) return offset;
    }
    return std::string::npos;
}

void delete_file_on_disk(Node& node, io::CallerDialogue& dialogue, std::string_view name) {
    if (dialogue.ask_yes_no("Delete File on Disk (y/N)? ") != 'Y') return;
    auto path = waiting_upload(node, name);
    std::error_code error;
    // The error_code overload reports instead of throwing, and it returns false both on an error
    // and when the file is already gone, so both get the same message.
    if (!path || !std::filesystem::remove(*path, error)) {
        dialogue.put_line("Unable to Delete File");
        return;
    }
    // A later file of the same name starts public.
    (void)set_hidden(node.paths.to_host(node.config.upload_path), name, false);
    dialogue.put_line("File Deleted");
}

}  // namespace

// Gives nullopt for a name that configured_file turns down, for a missing file and for something
// that is not a regular file, such as a directory. A failed status query counts as no file.
std::optional<std::filesystem::path> waiting_upload(Node& node, std::string_view name) {
    auto path = configured_file(node.paths, node.config.upload_path, name);
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) return std::nullopt;
    return path;
}

void mark_mismatch(Node& node) {
    // Only ever sets the flag. If the existence check itself fails, the flag keeps its value.
    std::error_code error;
    if (std::filesystem::exists(node.paths.to_host(node.config.bbs_path, "FILES1.BBS"), error))
        node.session.directory_mismatch = true;
}

std::optional<UploadDescription> find_description(Node& node, io::CallerDialogue& dialogue, std::string_view name) {
    // Nullopt has two causes here: an unavailable file, which is reported to the caller, and a
    // name without a record, which is silent and left to the calling code to report. The name is
    // compared as given, so its case must match the record.
    auto file = io::open_shared(node, node.config.bbs_path, kDescriptionsName, kUpdateAlone);
    auto bytes = file ? read_records(*file) : std::nullopt;
    if (!bytes) {
        dialogue.put_line("No files found or file in use.");
        return std::nullopt;
    }
    std::size_t offset = find_record(*bytes, name);
    if (offset == std::string::npos) return std::nullopt;
    return UploadDescription::decode(record_at(*bytes, offset));
}

bool remove_description(Node& node, io::CallerDialogue& dialogue, std::string_view typed, AskDelete ask) {
    std::string name = platform::upper_case(typed);
    auto file = users::open_current(node, node.config.bbs_path, kDescriptionsName, kUpdateAlone);
    if (!file) {
        dialogue.put_line("Unable to Open File Descriptions");
        return false;
    }
    // Unreadable records end in the same message as an absent name, before anything has been
    // changed.
    auto bytes = read_records(*file);
    std::size_t offset = bytes ? find_record(*bytes, name) : std::string::npos;
    if (offset == std::string::npos) {
        dialogue.put_line(kNotInDescriptions);
        return false;
    }
    // Set before the changes below, so the flag stays set even if replacing the descriptions file
    // fails.
    mark_mismatch(node);
    // The result of the disk deletion is not looked at: the description goes even when the sysop
    // keeps the file or it can't be deleted.
    if (ask == AskDelete::Yes) delete_file_on_disk(node, dialogue, name);
    // Cuts out one record and moves the later ones down. For the third record offset is 2 * kSize,
    // and the bytes from there up to 3 * kSize go. A partial tail was never loaded, so the new
    // file lacks it too.
    bytes->erase(bytes->begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes->begin() + static_cast<std::ptrdiff_t>(offset + UploadDescription::kSize));
    // Replaced while still held, so an upload waiting for the file appends to the new one.
    if (platform::replace_file(node.paths.to_host(node.config.bbs_path, kDescriptionsName), *bytes) != 0) {
        dialogue.put_line("Unable to Open Update File.");
        return false;
    }
    return true;
}

void delete_upload(Node& node, io::CallerDialogue& dialogue) {
    std::string name = dialogue.ask("Enter Name of File to Delete: ", kMaxTypedFileName, io::Echo::Text);
    // The result can be dropped because remove_description prints a message on each path that
    // returns false.
    if (!name.empty()) (void)remove_description(node, dialogue, name, AskDelete::Yes);
}

int add_upload(Node& node, io::CallerDialogue& dialogue) {
    std::string name = platform::upper_case(
        dialogue.ask("Name of File to Add (Return to Abort): ", kMaxTypedFileName, io::Echo::Text));
    // An empty answer skips the lookup and shares the message for a file that isn't there.
    auto path = name.empty() ? std::nullopt : waiting_upload(node, name);
    if (!path) {
        dialogue.put_line("Abort or File Not Found in Upload Dir");
        return 0;
    }
    UploadDescription record = enter_upload_description(node, dialogue, name);
    auto file = platform::share_open(*path, {platform::Access::ReadWrite, platform::Share::DenyNone});
    // Passes an open error on as a size error, so the one check below covers both failures.
    auto size = file ? file->size() : fail(file.error());
    if (!size) {
        dialogue.put_line("Can't Open File-Abort");
        return 1;
    }
    // The size comes from the file itself and not from the dialogue. The handle is closed before
    // the questions, so it isn't held while the file may be installed.
    record.set_size(static_cast<std::uint64_t>(*size));
    (void)file->close();
    // Up to this point the record exists only in memory, so any answer but Y discards it without a
    // trace.
    if (dialogue.ask_yes_no("Is Description as Entered OK (y/N)? ") != 'Y') return 0;
    if (dialogue.ask_yes_no("Would You Like to go Ahead and [I]nstall the File at this Time (y/N)? ") == 'Y')
        install_described_upload(node, dialogue, record);
    else
        (void)store_upload_description(node, dialogue, record);
    // An installed file has left the upload directory and is not added here.
    if (node.config.new_uploads_public && waiting_upload(node, name)) append_upload_to_database(node, *path, name);
    return 0;
}

void set_upload_visibility(Node& node, io::CallerDialogue& dialogue, Visibility visibility) {
    std::string name = platform::upper_case(dialogue.ask("Name of File to Modify: ", kMaxTypedFileName, io::Echo::Text));
    if (name.empty()) return;
    if (!waiting_upload(node, name)) {
        dialogue.put_line("File Not Found");
        dialogue.put_line(kNotInDescriptions);
        return;
    }
    // One value drives both marks, the file's hidden attribute and the record's private flag, so
    // they agree once both steps succeed. The file is changed first and stays changed if no
    // description is found.
    bool hidden = visibility == Visibility::Hidden;
    if (set_hidden(node.paths.to_host(node.config.upload_path), name, hidden) != 0) {
        dialogue.put_line("Unable to Show File");
        return;
    }
    dialogue.put_line("File Attributes Modified");
    auto file = users::open_current(node, node.config.bbs_path, kDescriptionsName, kUpdateAlone);
    if (!file) {
        dialogue.put_line("File Descriptions Not Found");
        return;
    }
    auto bytes = read_records(*file);
    std::size_t offset = bytes ? find_record(*bytes, name) : std::string::npos;
    if (offset == std::string::npos) {
        dialogue.put_line(kNotInDescriptions);
        return;
    }
    // The buffer starts at the beginning of the file, so the offset found in it is also the
    // record's position on disk.
    UploadDescription record = UploadDescription::decode(record_at(*bytes, offset));
    record.set_private(hidden);
    auto encoded = record.encode();
    // One record rewritten in place: the others stay as they are on disk.
    if (!file->seek(static_cast<std::int64_t>(offset), platform::Origin::Begin) || !file->write(encoded)) {
        dialogue.put_line("File Descriptions Not Found");
        return;
    }
    dialogue.put_line("Upload Description Updated");
}

}  // namespace zq::files
