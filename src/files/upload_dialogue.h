#pragma once
// Main menu U: the protocol and a free, acceptable name, the description, the transfer into a file
// created exclusively in the upload folder, and the bookkeeping of a stored upload (the caller's
// count, time credit and bonus, UPLOADS.DSC, the FILES1.BBS append, the new-files indicator).
// A transfer that stored nothing leaves no file and counts nothing.
#include <filesystem>

#include "formats/upload_description.h"
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::files {

// 0 after a transfer was attempted, 1 when refused before it started.
int upload_file(Node& node, io::CallerDialogue& dialogue);

// The caller's description of an upload of this name.
formats::UploadDescription enter_upload_description(Node& node, io::CallerDialogue& dialogue, std::string_view name);

// Appends the record to UPLOADS.DSC, waiting while another node holds it, and marks a private
// file hidden. 0, or the DOS error that ended the attempt.
int store_upload_description(Node& node, io::CallerDialogue& dialogue, const formats::UploadDescription& record);

// Adds the file at path (in the upload directory) to FILES1.BBS, when that database exists.
void append_upload_to_database(Node& node, const std::filesystem::path& path, std::string_view name);

}  // namespace zq::files
