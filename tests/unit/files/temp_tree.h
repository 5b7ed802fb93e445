#pragma once
// A scratch folder for one test, removed afterwards, with helpers to lay out small trees.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq::files::testing {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-files-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Writes a file of size bytes (or the given text) below the root, making its folders.
    std::filesystem::path file(const std::string& relative, std::size_t size) const {
        return text(relative, std::string(size, 'z'));
    }
    std::filesystem::path text(const std::string& relative, std::string_view content) const {
        auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return path;
    }
    std::filesystem::path folder(const std::string& relative) const {
        auto path = root_ / relative;
        std::filesystem::create_directories(path);
        return path;
    }
    // Sets the change time of a file (host seconds since 1970 UTC).
    static void stamp(const std::filesystem::path& path, std::int64_t utc_seconds) {
        timeval times[2] = {{static_cast<time_t>(utc_seconds), 0}, {static_cast<time_t>(utc_seconds), 0}};
        ::utimes(path.c_str(), times);
    }
    static std::vector<std::uint8_t> read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path root_;
};

inline std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace zq::files::testing
