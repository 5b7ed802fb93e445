#pragma once
// The transfer protocols a caller may choose, the protocol menu, and the first half of every
// transfer command: the checks before it starts and the file name (found in the areas for a
// download, checked and free for an upload).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_search.h"
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::files {

constexpr char kQuit = 'Q';

struct Protocol {
    char letter;
    std::string menu_text;   // shown after "[" letter "]"
    std::string name;        // the name the status window shows
    bool batch_download;     // downloads go as a batch list
    int external = -1;       // 0-5 for a configured external protocol
};

// The built-in entries, then the configured external protocols, in menu order.
std::vector<Protocol> transfer_protocols(Node& node);
const Protocol* find_protocol(const std::vector<Protocol>& protocols, char letter);

// What the protocol menu and the name prompt settled.
struct TransferRequest {
    char letter = kQuit;
    bool batch = false;
    std::string name;                   // upper case, as typed (uploads) or found (downloads)
    std::optional<FoundFile> found;     // the file of a single download
    std::vector<FoundFile> batch_files; // the files of a batch download, in order
    std::filesystem::path batch_list;   // host path of the batch list file
    std::int64_t batch_seconds = 0;     // estimated seconds of the whole batch
};

// The protocol menu, the refusals that come before it, and the name. letter is kQuit when the
// caller quit or was refused (the reason has been told).
TransferRequest select_protocol(Node& node, io::CallerDialogue& dialogue, bool upload, std::string_view title);

// Tells the caller why a typed name is refused; true when it is acceptable.
bool check_file_name(Node& node, io::CallerDialogue& dialogue, std::string_view name, char letter, bool upload);

// The caller's level reaches the minimum level of the download path (or the upload path) that
// holds the directory.
bool path_access_allowed(Node& node, std::string_view directory);

// Seconds a file of size bytes takes at the connection rate, at least 1.
std::int64_t estimate_transfer_seconds(std::int64_t size, std::uint32_t rate);

// Finds a file for a download: the upload directory first when uploads are not public, then all
// areas; private files count only for the sysop's level.
int find_for_download(Node& node, FileSearch& search, std::string_view name);

}  // namespace zq::files
