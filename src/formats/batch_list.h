#pragma once
// Batch list "<letter>BATCH<nn>.LST": the files of one batch download, one full DOS path
// (directory + name) per line, each line ending with CR LF, in the order the caller entered them.
// The batch protocols and external transfer programs read it as their file argument.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq::formats {

// "%cBATCH%02d.LST" with the protocol letter and the node number.
std::string batch_list_name(char protocol_letter, int node_number);

struct BatchEntry {
    std::string directory;  // up to and including the last "\" (or ":"); may be empty
    std::string name;       // what follows it
};

// Longest line a batch list may hold: a 95-character directory and a 12-character name fit.
constexpr std::size_t kMaxBatchLine = 127;

// One line of the list: directory + name + CR LF.
std::string format_batch_line(std::string_view directory, std::string_view name);

// The entries of a list, split after the last backslash, trailing control characters and blanks
// removed. Empty lines, lines longer than kMaxBatchLine and lines after max_entries are dropped.
std::vector<BatchEntry> parse_batch_list(std::span<const std::uint8_t> bytes, std::size_t max_entries);

}  // namespace zq::formats
