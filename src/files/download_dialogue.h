#pragma once
// Main menu D (and X at the directory prompt): the download limits, the protocol and the file or
// the batch, the transfer, and the bookkeeping afterwards (the caller's counts, the download
// history, the caller log). Counts and history take only the files whose exchange completed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/protocol_menu.h"
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::files {

// 0 after a transfer was attempted, 1 when refused before it started.
int download_file(Node& node, io::CallerDialogue& dialogue);

// Collects the files of a batch into request (and its batch list file); the letter, or kQuit.
char build_batch_list(Node& node, io::CallerDialogue& dialogue, TransferRequest& request);

// The ratio rule: (downloads + in_batch) / (uploads + 1) reaches the level's limit (not 0) for a
// caller of level 4 or lower.
bool ratio_exceeded(Node& node, int in_batch);

// "Transfer Time was:" and the caller's totals, after a transfer that took time.
void show_transfer_summary(Node& node, io::CallerDialogue& dialogue, std::uint32_t seconds);

// Adds the names to HISTORY.DNL, showing the progress marks.
void record_download_history(Node& node, io::CallerDialogue& dialogue, const std::vector<std::string>& names);

// "%3ld Minutes, %2ld Seconds" of an estimate.
std::string minutes_and_seconds(std::int64_t seconds);

// Adds to a 16-bit counter of the caller's record without wrapping.
void add_saturating(std::uint16_t& counter, std::int64_t amount);

}  // namespace zq::files
