#pragma once
// The sysop's review of the upload directory: installing a reviewed upload into a download
// directory (the move program, the entry in DIR<n> and its ".ANS" twin, the description taken out
// of UPLOADS.DSC), adding a description for a file put there by other means, deleting an upload,
// and hiding or showing one.
//
// Contract:
// - Names typed here are joined through the checked 8.3 rule; the move program gets its arguments
//   as a vector (source, the destination as typed, "ND") and checks the paths itself.
// - DIR<n>, its twin and UPLOADS.DSC are replaced whole (temporary, sync, rename) while this node
//   holds them, so a crash leaves the old or the new file and another node waiting for them opens
//   the new one.
// - A description taken out of UPLOADS.DSC while FILES1.BBS exists sets the directory mismatch:
//   the file databases no longer describe the disks until they are built again.
#include <filesystem>
#include <optional>
#include <string_view>

#include "formats/upload_description.h"
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::files {

inline constexpr std::size_t kMaxTypedFileName = 13;

enum class AskDelete { No, Yes };
enum class Visibility { Hidden, Shown };

// I: asks for the name, takes its description from UPLOADS.DSC and installs it.
void install_upload(Node& node, io::CallerDialogue& dialogue);
// Installs an upload with the description given (the add dialogue's), leaving UPLOADS.DSC alone.
void install_described_upload(Node& node, io::CallerDialogue& dialogue, const formats::UploadDescription& record);

// Takes the first description of name out of UPLOADS.DSC; with AskDelete::Yes offers to delete
// the file too. True when a description was removed.
bool remove_description(Node& node, io::CallerDialogue& dialogue, std::string_view name, AskDelete ask);

// D: "Enter Name of File to Delete: " and remove_description with the delete question.
void delete_upload(Node& node, io::CallerDialogue& dialogue);

// A: a description for a file already in the upload directory, stored or installed at once.
// 1 when the file could not be opened, else 0.
int add_upload(Node& node, io::CallerDialogue& dialogue);

// H and S: the hidden mark of an upload and the private flag of its description.
void set_upload_visibility(Node& node, io::CallerDialogue& dialogue, Visibility visibility);

// The DIR file a move destination names: a last component "DIR<n>" gives the number, and a page
// letter right after it the page ("D:\FILES\DIR17B"); number 0 when it names none.
struct DirectoryTarget {
    int number = 0;
    char page = '\0';
};
DirectoryTarget directory_of_destination(std::string_view destination);

// The host path of name when it is a file in the upload directory.
std::optional<std::filesystem::path> waiting_upload(Node& node, std::string_view name);
// The first description of name in UPLOADS.DSC ("No files found or file in use." when the file
// cannot be had); nullopt without one.
std::optional<formats::UploadDescription> find_description(Node& node, io::CallerDialogue& dialogue,
                                                           std::string_view name);

// Sets the directory mismatch when FILES1.BBS exists in the board's path.
void mark_mismatch(Node& node);

}  // namespace zq::files
