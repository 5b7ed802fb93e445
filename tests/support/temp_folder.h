#pragma once
// A fresh folder under the system's temporary directory for one test, removed with everything in
// it when the test ends.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "test_files.h"

namespace zq::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as a directory setting takes it, with its trailing separator.
    std::string dir() const { return path_.string() + "/"; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // Writes a file below the folder (making the folders on the way) and returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content = {}) const {
        std::filesystem::path file = path_ / relative;
        write_text(file, content);
        return file;
    }
    // A file of size bytes, when only its size matters.
    std::filesystem::path file_of_size(const std::filesystem::path& relative, std::size_t size) const {
        return write(relative, std::string(size, 'z'));
    }
    std::filesystem::path folder(const std::filesystem::path& relative) const {
        std::filesystem::path made = path_ / relative;
        std::filesystem::create_directories(made);
        return made;
    }

private:
    std::filesystem::path path_;
};

}  // namespace zq::testing
