#include "users/current_file.h"

#include "io/shared_access.h"
#include "node/node.h"

namespace zq::users {
namespace {

// A file system that numbers files oddly must not keep a node here for ever.
constexpr int kMaxReopens = 8;

}  // namespace

Result<platform::ShareFile, int> open_current(Node& node, std::string_view directory, std::string_view name,
                                              platform::OpenMode mode) {
    std::filesystem::path path = node.paths.to_host(directory, name);
    for (int attempt = 0;; ++attempt) {
        auto file = io::open_shared_waiting(node, directory, name, mode);
        if (!file || attempt == kMaxReopens || platform::still_named(*file, path)) return file;
    }
}

}  // namespace zq::users
