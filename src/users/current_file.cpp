#include "users/current_file.h"

#include <sys/stat.h>

#include "io/shared_access.h"
#include "node/node.h"

namespace zq::users {
namespace {

// A file system that numbers files oddly must not keep a node here for ever.
constexpr int kMaxReopens = 8;

bool still_named(const platform::ShareFile& file, const std::filesystem::path& path) {
    struct stat held {}, named {};
    if (::fstat(file.fd(), &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

Result<platform::ShareFile, int> open_current(Node& node, std::string_view directory, std::string_view name,
                                              platform::OpenMode mode) {
    std::filesystem::path path = node.paths.to_host(directory, name);
    for (int attempt = 0;; ++attempt) {
        auto file = io::open_shared_waiting(node, directory, name, mode);
        if (!file || attempt == kMaxReopens || still_named(*file, path)) return file;
    }
}

}  // namespace zq::users
