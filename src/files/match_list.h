#pragma once
// The match list "TEMP<n>" of a new-files search: the name of each file the search listed,
// blank-padded to 16 bytes, no line ends. The search counts every listed file and stores a name
// while the count stays below 500, so at most 499 names are kept.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/share_file.h"

namespace zq::files {

constexpr std::size_t kMatchNameWidth = 16;
constexpr std::size_t kMaxMatchNames = 499;

// "TEMP%d" with the node number.
std::string match_list_name(int node_number);

// The stored names of a list, trailing blanks removed, at most kMaxMatchNames + 1 of them (what a
// reader of the file takes back); a short tail is ignored.
std::vector<std::string> parse_match_list(std::span<const std::uint8_t> bytes);
// True when one of names is name, ignoring case; whole names only.
bool match_list_holds(const std::vector<std::string>& names, std::string_view name);

class MatchList {
public:
    // Creates (or empties) the list: read/write, deny all.
    static Result<MatchList, int> create(const std::filesystem::path& path);

    // Counts one listed file and stores its name while the count is below 500; 0 or a DOS error.
    int add(std::string_view name);
    std::size_t count() const { return count_; }
    // The names stored so far, read back from the file.
    Result<std::vector<std::string>, int> read_back();
    // Closes and deletes the list; 0 or a DOS error.
    int remove();

private:
    MatchList(platform::ShareFile file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
    platform::ShareFile file_;
    std::filesystem::path path_;
    std::size_t count_ = 0;
};

}  // namespace zq::files
