#pragma once
// SeaLink: windowed 128-byte blocks with numbered answers, and a block 0 that carries the file's
// name and length so a batch needs no other framing. The fast mode that skips answers is never
// used: every block is answered.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transfer/received_name.h"
#include "transfer/transfer_context.h"

namespace zq::transfer {

inline constexpr std::string_view kSealinkProgramName = "ZQ-BBS V3.2A";

struct SealinkReceiveOptions {
    std::filesystem::path folder;     // where the file is stored
    // The name the file is stored under; without one (the batch call) block 0 names it.
    std::optional<std::string> name;
    // How block 0's name becomes the stored one; a given name must already be of this form.
    ReceivedNames names = ReceivedNames::Dos83;
};

struct SealinkReceiveResult {
    std::optional<std::filesystem::path> path;  // the stored file after a success
    bool end_of_batch = false;                  // the sender had no (more) file to send
};

// Receives one file. The data goes to a temporary file created exclusively under a name of this
// node; only a complete file is renamed to its final name, and never over an existing file.
SealinkReceiveResult sealink_receive(TransferContext& context, const SealinkReceiveOptions& options);

// Sends one file (true when the receiver acknowledged all of it), or with no path the end of the
// batch. An empty file is refused: its block 0 would read as the end of the batch.
bool sealink_send_file(TransferContext& context, const std::optional<std::filesystem::path>& path);

struct SealinkSendReport {
    std::vector<std::filesystem::path> sent;     // files whose exchange completed
    std::vector<std::filesystem::path> skipped;  // empty files: the protocol cannot carry them
    bool ok = false;                             // every file and the end of the batch went through
};

// Sends the files in order and then the end of the batch; the first failed file ends the batch,
// an empty one is skipped.
SealinkSendReport sealink_send_files(TransferContext& context, std::span<const std::filesystem::path> files);

}  // namespace zq::transfer
