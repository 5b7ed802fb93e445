#pragma once
// Running the chosen protocol for a transfer command: the built-in engines on the caller's line,
// or a configured external program on a pty, with the transfer mark and the status window set
// for the time it runs. The outcome lists only the files whose exchange completed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/protocol_menu.h"
#include "io/caller_dialogue.h"
#include "node/busy_mark.h"

namespace zq {
struct Node;
}

namespace zq::files {

struct TransferOutcome {
    bool ok = false;                             // the protocol reported success
    std::uint32_t seconds = 0;                   // duration, at least 1 after a success
    std::uint32_t start_time = 0, end_time = 0;  // local-epoch seconds, 0 when unknown
    std::vector<std::filesystem::path> files;    // sent, or the one stored upload
    bool carrier_lost = false;
};

// The line says "busy" to the other nodes while a transfer runs.
using TransferMark = chat::BusyMark;

// Sends the found file, or the batch, by the chosen protocol.
TransferOutcome send_files(Node& node, io::CallerDialogue& dialogue, const Protocol& protocol,
                           const TransferRequest& request);

// Receives one file into target, which the caller has created (empty, exclusively) and holds
// open as fd; the protocol's own name for the file is never used. A failed receive leaves
// target for the caller to delete.
TransferOutcome receive_file(Node& node, io::CallerDialogue& dialogue, const Protocol& protocol,
                             const std::filesystem::path& target, int fd, const std::string& name);

// The argument vector of an external protocol: the configured command's words, and then the
// serial port, the connection rate and the file, each one argument. A command that holds the words
// "%P", "%B" or "%F" is a template instead: they stand for those values, nothing is appended, and a
// lone "%" only marks a template that takes none of them ("rz -q %").
std::vector<std::string> external_arguments(std::string_view command, int port, std::uint32_t rate,
                                            const std::string& file);

}  // namespace zq::files
