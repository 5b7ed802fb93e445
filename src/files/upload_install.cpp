/*
 * Installs an uploaded file into its final DOS directory and enters its description in the
 * directory text files. Both entry points lead to install, one with a description looked up by
 * name, the other with a record passed in. install runs the external move program first and edits
 * text files after that succeeds: the plain directory file, then its ANSI twin with the same
 * entry. A looked-up description is removed at the end, so stopping earlier leaves it stored.
 */
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "files/directory_text.h"
#include "files/hidden_files.h"
#include "files/upload_review.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/run_program.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "users/current_file.h"

namespace zq::files {
namespace {

// The longest destination the sysop may type.
constexpr std::size_t kMaxDestination = 50;

// The move program: beside the node, else on PATH.
std::optional<std::string> move_program() {
    std::error_code error;
    std::filesystem::path local = std::filesystem::current_path(error) / "move";
    if (!error && ::access(local.c_str(), X_OK) == 0) return local.string();
    return io::find_on_path("move");
}

// NotOpened covers a failed open, size check, read or replacement. NoSeparator means that the file
// was read but has no place for an entry; install stops there.
enum class Pass { Updated, NotOpened, NoSeparator };

// The entry goes in right below the separator line of the file; the file is replaced whole while
// this node holds it, so two installs into one file at once wait for each other.
Pass add_entry(Node& node, io::CallerDialogue& dialogue, std::string_view directory, const std::string& name,
               std::string_view entry) {
    std::string shown = std::string(directory) + name;
    auto file = users::open_current(node, directory, name,
                                    {platform::Access::ReadWrite, platform::Share::DenyWrite, platform::Create::No});
    if (!file) return Pass::NotOpened;
    auto size = file->size();
    // The whole file is read into memory, so one above the limit is refused before the buffer is
    // allocated.
    if (!size || *size > static_cast<std::int64_t>(kMaxDirectoryFileBytes)) return Pass::NotOpened;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    auto read = file->read(bytes);
    // A short read has to stop here, since the buffer is written back as the complete file and
    // would cut off the rest.
    if (!read || *read != bytes.size()) return Pass::NotOpened;
    dialogue.put_line(io::format_text("Processing file %s", shown.c_str()));
    auto updated = insert_entry(bytes, entry);
    // Without a separator there is no telling where the header ends, so nothing is written and the
    // file stays as it was.
    if (!updated) {
        dialogue.put_line("Improperly Formatted Directory File Encountered. You Must Place");
        dialogue.put_line("a Colon (\":\") in the first column of the line immediately");
        dialogue.put_line("Following the Header Area and Before the File Descriptions.");
        dialogue.put_line("File Description has NOT been installed!  Install Abort.");
        return Pass::NoSeparator;
    }
    std::filesystem::path path = node.paths.to_host(directory, name);
    std::error_code error;
    // The replacement gets the permission bits of the present file, so an install does not change
    // who can read it. If they cannot be read, 0660 is used.
    auto mode = static_cast<mode_t>(std::filesystem::status(path, error).permissions() & std::filesystem::perms::all);
    if (platform::replace_file(path, *updated, error ? 0660 : mode) != 0) return Pass::NotOpened;
    return Pass::Updated;
}

// Builds the text once from the record, so that the plain file and its ANSI twin receive the same
// entry. A sysop's name is blanked, and a size below the minimum is raised to it.
std::string entry_of(Node& node, const formats::UploadDescription& record) {
    std::string uploader(record.uploader.text());
    if (is_sysop_name(node.config, uploader)) uploader.clear();
    std::vector<std::string_view> lines = record.description();
    std::int64_t size = std::max<std::int64_t>(record.size, formats::UploadDescription::kMinimumSize);
    return format_entry({.name = record.name.text(), .size = size, .upload_date = record.date.text(),
                         .description = lines, .uploader = uploader});
}

// A number already in range is returned without a question: with 20 directory files, 17 passes at
// once, while 0 or 1000 leads to the prompt.
int ask_directory_number(Node& node, io::CallerDialogue& dialogue, int number) {
    while ((number < 1 || number > node.config.directory_file_count) && dialogue.connected())
        number = dialogue.ask_number("Enter Number of dir text file the description goes into (ie '17'): ", 99);
    // Checked again because the loop also ends when the connection is lost, with the number still
    // out of range. 0 then tells install to stop.
    return number >= 1 && number <= node.config.directory_file_count ? number : 0;
}

// A private upload keeps its hidden mark where it goes unless the sysop un-hides it now.
void carry_hidden_mark(Node& node, io::CallerDialogue& dialogue, const formats::UploadDescription& record,
                       bool unhide, std::string_view destination) {
    std::filesystem::path uploads = node.paths.to_host(node.config.upload_path);
    std::string_view name = record.name.text();
    if (unhide) {
        if (set_hidden(uploads, name, false) != 0) dialogue.put_line("Unable to Un-Hide File");
        return;
    }
    // The new place is marked first, and the mark in the upload folder is cleared only if that
    // worked, so a failure does not lose the only mark.
    if (set_hidden(node.paths.to_host(destination), name, true) == 0) (void)set_hidden(uploads, name, false);
}

// Tells install where the record came from: Descriptions is a stored one to be removed after the
// install, Composed is one handed in by the caller, for which nothing is removed.
enum class Source { Descriptions, Composed };

void install(Node& node, io::CallerDialogue& dialogue, const formats::UploadDescription& record, Source source) {
    std::string name(record.name.text());
    std::string dirmap = io::current_text_directory(node) + "DIRMAP";
    if (io::text_file_exists(node, dirmap)) {
        // The line count starts far below zero while the map is shown, and the saved value is put
        // back afterwards, so the map's lines do not count towards the current page.
        int lines = node.term.page_line_count;
        node.term.page_line_count = -30000;
        (void)io::display_file(node, dirmap);
        node.term.page_line_count = lines;
    }
    std::string destination = dialogue.ask("*DOS* Drive\\Directory to Move it to: ", kMaxDestination, io::Echo::Text);
    dialogue.new_line();
    // Asked before the move but carried out after it. For a file that is not private the question
    // is skipped and the answer is no.
    bool unhide = record.is_private() && dialogue.ask_yes_no("Un-Hide File (y/N? ") == 'Y';

    auto program = move_program();
    // The fallback name just fills the slot; the test below stops before running anything when no
    // program was found.
    std::vector<std::string> arguments{program.value_or("move"), node.config.upload_path + name, destination, "ND"};
    // The tests run from left to right, so an empty destination or a missing program means that
    // nothing is started. A status other than 0 ends the install with the text files and the
    // description untouched.
    if (destination.empty() || !program || io::run_program(node, arguments) != 0) {
        dialogue.put_line("Unable to MOVE File-Is the MOVE program in this directory?");
        return;
    }
    dialogue.put_line("File Moved to DOS directory");
    // The databases no longer describe the disks, whatever becomes of the entry.
    mark_mismatch(node);
    if (record.is_private()) carry_hidden_mark(node, dialogue, record, unhide, destination);

    // A destination such as D:\DIR17 already names the directory file, and the sysop is then asked
    // for a number only if 17 is out of range.
    DirectoryTarget target = directory_of_destination(destination);
    int number = ask_directory_number(node, dialogue, target.number);
    // The file has already been moved at this point, but no entry is written and the description
    // is kept.
    if (number == 0) return;
    std::string file_name = directory_file_name(number, target.page);
    std::string entry = entry_of(node, record);
    switch (add_entry(node, dialogue, node.config.text_path, file_name, entry)) {
    // Returns instead of breaking, which skips remove_description, so a stored description is not
    // lost with the refused entry.
    case Pass::NoSeparator:
        return;
    case Pass::NotOpened:
        dialogue.put_line(io::format_text("Problem updating %s - File Not Updated",
                                          (node.config.text_path + file_name).c_str()));
        break;
    case Pass::Updated: {
        // The twin is tried only after the plain file took the entry. It lies in the current text
        // directory, which need not be the same as text_path.
        std::string twin = ansi_twin_name(file_name);
        std::string text_directory = io::current_text_directory(node);
        Pass ansi = add_entry(node, dialogue, text_directory, twin, entry);
        if (ansi == Pass::NoSeparator) return;
        if (ansi == Pass::NotOpened)
            dialogue.put_line(io::format_text("ANSI Directory File %s Not Found, Not Updated",
                                              (text_directory + twin).c_str()));
        break;
    }
    }
    // Reached after the twin was updated or found missing, so a board without ANSI files still has
    // its finished descriptions cleared.
    if (source == Source::Descriptions) (void)remove_description(node, dialogue, name, AskDelete::No);
}

}  // namespace

DirectoryTarget directory_of_destination(std::string_view destination) {
    while (!destination.empty() && (destination.back() == '\\' || destination.back() == '/'))
        destination.remove_suffix(1);
    // A colon also ends the drive part, so D:DIR7 leaves DIR7.
    std::size_t cut = destination.find_last_of("\\/:");
    std::string last = platform::upper_case(cut == std::string_view::npos ? destination : destination.substr(cut + 1));
    DirectoryTarget target;
    // The length test comes first because last[3] is read after it. The cast is needed since
    // isdigit is undefined for negative char values.
    if (last.size() < 4 || last.compare(0, 3, "DIR") != 0 || !std::isdigit(static_cast<unsigned char>(last[3])))
        return target;
    std::size_t end = 3;
    while (end < last.size() && std::isdigit(static_cast<unsigned char>(last[end]))) ++end;
    // No board has a thousand directory files: a longer number is simply out of range.
    target.number = end - 3 > 3 ? 1000 : std::stoi(last.substr(3, end - 3));
    // A page letter counts only as the single character after the digits: DIR17AB still gives 17,
    // but no page.
    if (end + 1 == last.size() && is_page_letter(last[end])) target.page = last[end];
    return target;
}

// An empty name, a file that is not waiting or a missing description ends the command before
// anything is moved.
void install_upload(Node& node, io::CallerDialogue& dialogue) {
    std::string name = platform::upper_case(
        dialogue.ask("Name of File to Install (Return to Abort): ", kMaxTypedFileName, io::Echo::Text));
    if (name.empty() || !waiting_upload(node, name)) return;
    auto record = find_description(node, dialogue, name);
    if (record) install(node, dialogue, *record, Source::Descriptions);
}

void install_described_upload(Node& node, io::CallerDialogue& dialogue, const formats::UploadDescription& record) {
    install(node, dialogue, record, Source::Composed);
}

}  // namespace zq::files
