#pragma once
// Reading and writing whole files in tests, as text or as bytes.
#include <sys/time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq::testing {

inline std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The whole file; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's contents, making its folders when they are missing.
inline void write_bytes(const std::filesystem::path& file, std::span<const std::uint8_t> content) {
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}
inline void write_text(const std::filesystem::path& file, std::string_view content) {
    write_bytes(file, bytes(content));
}

// Sets a file's change time (host seconds since 1970 UTC).
inline void stamp_file(const std::filesystem::path& file, std::int64_t utc_seconds) {
    timeval times[2] = {{static_cast<time_t>(utc_seconds), 0}, {static_cast<time_t>(utc_seconds), 0}};
    ::utimes(file.c_str(), times);
}

}  // namespace zq::testing
