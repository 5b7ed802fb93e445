/*
 * Copies a board's folder, and the drive folders that lie outside it, into an empty destination
 * while nodes may still be running. backup_board settles the paths and the set to leave out, then
 * has copy_tree walk each folder and copy_file take each regular file. A file counts as copied
 * only if its size and modification time were the same before and after the read. A failed file is
 * reported on stderr and the walk goes on; the failure shows in the final result.
 */
#include "board/backup.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host_settings.h"
#include "platform/open_waiting.h"
#include "platform/share_file.h"

namespace zq::board {
namespace {

namespace fs = std::filesystem;

constexpr int kCopyTries = 5;
// Applies to each try, so a file that is held and keeps changing can take about 50 seconds over
// its five tries.
constexpr std::int64_t kLockWaitMs = 10000;

struct Stamp {
    std::int64_t size = -1;
    std::int64_t modified_ns = -1;
    bool operator==(const Stamp&) const = default;
};

// Gives nothing when the file can't be examined. Seconds and nanoseconds become one number: 2 s
// and 5 ns give 2000000005.
std::optional<Stamp> stamp_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Stamp{info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// One try: the file's bytes read under a deny-write open, or the DOS error.
Result<std::vector<std::uint8_t>, int> read_locked(const fs::path& path, platform::Clock& clock) {
    platform::WaitPolicy policy;
    policy.clock = &clock;
    policy.deadline_ms = clock.monotonic_ms() + kLockWaitMs;
    auto file = platform::open_waiting(path, {platform::Access::Read, platform::Share::DenyWrite, platform::Create::No},
                                       policy);
    // This read shuts no writer out, so the bytes may mix old and new; copy_file's comparison of
    // stamps is what notices it.
    if (!file && file.error() == 5)   // a node holds it for writing all along: read it as others do
        file = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!file) return fail(file.error());
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (;;) {
        auto n = file->read(block);
        if (!n) return fail(n.error());
        bytes.insert(bytes.end(), block, block + *n);
        // A short block marks the end: 70000 bytes come as 65536 and 4464. A file of exactly 65536
        // bytes needs a second read, which returns 0.
        if (*n < sizeof block) break;
    }
    return bytes;
}

// Only a file that changed during the read is tried again; a read or write error gives up at once.
bool copy_file(const fs::path& from, const fs::path& to, platform::Clock& clock) {
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
        auto before = stamp_of(from);
        auto bytes = read_locked(from, clock);
        auto after = stamp_of(from);
        if (!bytes) {
            std::fprintf(stderr, "zqboard: %s: not copied (DOS error %d)\n", from.c_str(), bytes.error());
            return false;
        }
        if (!before || !after || !(*before == *after)) continue;
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        struct stat info {};
        // Keeps the permission bits and drops the file type: 0100644 becomes 0644. If the source
        // has vanished since the read, 0640 is used.
        const mode_t mode = ::stat(from.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0640;
        if (platform::replace_file(to, *bytes, mode) != 0) {
            std::fprintf(stderr, "zqboard: %s: cannot be written\n", to.c_str());
            return false;
        }
        return true;
    }
    std::fprintf(stderr, "zqboard: %s: kept changing while it was copied\n", from.c_str());
    return false;
}

// Compares the paths as text, so both must be canonical already. Against /b, /b/run gives "run"
// and is inside; /c gives "../c" and is not.
bool inside(const fs::path& path, const fs::path& folder) {
    auto rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

bool copy_tree(const fs::path& from, const fs::path& to, const std::set<fs::path>& skip, platform::Clock& clock) {
    bool ok = true;
    std::error_code error;
    fs::recursive_directory_iterator walk(from, fs::directory_options::skip_permission_denied, error), end;
    // The increment sets the error code anew, so an error from the calls in the body doesn't end
    // the walk; one from the increment does.
    for (; !error && walk != end; walk.increment(error)) {
        const fs::path path = walk->path();
        if (skip.count(fs::weakly_canonical(path, error))) {
            // Without this the walk would enter a destination lying inside the board and copy the
            // backup into itself.
            if (walk->is_directory(error)) walk.disable_recursion_pending();
            continue;
        }
        if (walk->is_symlink(error) || !walk->is_regular_file(error)) continue;
        // copy_file stands left of &&, so it still runs after an earlier file has failed.
        ok = copy_file(path, to / path.lexically_relative(from), clock) && ok;
    }
    return ok && !error;
}

}  // namespace

int backup_board(const Board& board, const fs::path& destination) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(board.folder, error);
    const fs::path target = fs::weakly_canonical(fs::absolute(destination, error), error);
    if (fs::exists(target, error) && !fs::is_empty(target, error)) {
        std::fprintf(stderr, "zqboard: %s is not empty\n", target.c_str());
        return 1;
    }
    platform::SystemClock clock;
    std::set<fs::path> skip{fs::weakly_canonical(folder / "run", error), target};
    bool ok = copy_tree(folder, target, skip, clock);
    const auto host = platform::HostSettings::from_environment(folder);
    for (int i = 0; i < 26; ++i) {
        const fs::path drive = fs::weakly_canonical(host.drive[static_cast<std::size_t>(i)], error);
        // A drive inside the board's folder has already been copied with it. The others go to a
        // folder named by letter: index 2 becomes drive_c.
        if (error || !fs::is_directory(drive, error) || inside(drive, folder) || drive == folder) continue;
        ok = copy_tree(drive, target / (std::string("drive_") + static_cast<char>('a' + i)), skip, clock) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace zq::board
