/*
 * Builds the name and lines of a batch list and parses such a list back into directory and name
 * pairs.
 */
#include "formats/batch_list.h"

#include <cstdio>

namespace zq::formats {

// The number is padded to two digits but not cut: 'Z' and 3 give "ZBATCH03.LST", while node 100
// takes three digits.
std::string batch_list_name(char protocol_letter, int node_number) {
    char text[32];
    std::snprintf(text, sizeof text, "%cBATCH%02d.LST", protocol_letter, node_number);
    return text;
}

std::string format_batch_line(std::string_view directory, std::string_view name) {
    std::string line;
    line.reserve(directory.size() + name.size() + 2);
    line += directory;
    line += name;
    line += "\r\n";
    return line;
}

std::vector<BatchEntry> parse_batch_list(std::span<const std::uint8_t> bytes, std::size_t max_entries) {
    std::vector<BatchEntry> entries;
    std::size_t start = 0;
    while (start < bytes.size() && entries.size() < max_entries) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        // Trimming from the end also removes the CR, so the length limit applies to the path
        // alone. Skipped lines don't count towards max_entries.
        std::size_t length = end - start;
        while (length > 0 && bytes[start + length - 1] <= ' ') --length;
        if (length > 0 && length <= kMaxBatchLine) {
            std::string_view line(reinterpret_cast<const char*>(bytes.data()) + start, length);
            std::size_t split = line.find_last_of("\\:");
            // "C:\FILES\A.ZIP" splits into "C:\FILES\" and "A.ZIP"; without a separator the
            // directory is empty.
            split = split == std::string_view::npos ? 0 : split + 1;
            entries.push_back({std::string(line.substr(0, split)), std::string(line.substr(split))});
        }
        start = end + 1;
    }
    return entries;
}

}  // namespace zq::formats
