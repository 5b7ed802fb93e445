#pragma once
// Files opened with DOS sharing modes, for nodes on one machine or on a network drive.
//
// Each open records its access and its deny mode as OFD byte-range locks on bytes far beyond any
// data, so opens in other processes (and on other machines over NFSv4/SMB3) see them. An open that
// conflicts with an existing one fails with DOS error 5 (access denied); every other failure
// carries the DOS error number of its errno. Nothing here waits: the waiting rule lives with the
// caller (the "Waiting for File Access..." loop).
//
// The DOS sharing rule: an open succeeds when no other open denies the access it asks for, and
// its own deny mode hits no access that another open already has. Compatibility counts as
// DenyNone, DenyAll as deny read and write. Two opens racing each other may both fail, never both
// succeed: each takes its own marks before it looks for the others'.
//
// Access::Write opens the file for reading as well when it can, because the shared marks need a
// readable descriptor. A file this process may write but not read is opened write-only; its marks
// are then exclusive locks on a random byte of each mark's range, which others see the same way
// (two such opens meeting on one byte fail with 5, and the next try picks another byte).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/result.h"

namespace zq::platform {

enum class Access { Read, Write, ReadWrite };
enum class Share { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };
enum class Create { No, IfMissing, Truncate };

struct OpenMode {
    Access access = Access::Read;
    Share share = Share::DenyNone;
    Create create = Create::No;
};

enum class Origin { Begin, Current, End };

// An open file; closes (and drops its share locks) when destroyed.
class ShareFile {
public:
    ShareFile() = default;
    ShareFile(ShareFile&& other) noexcept;
    ShareFile& operator=(ShareFile&& other) noexcept;
    ShareFile(const ShareFile&) = delete;
    ShareFile& operator=(const ShareFile&) = delete;
    ~ShareFile();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Each returns the count or offset, or a DOS error number. read and write carry on over
    // interrupted and partial transfers; read stops short only at the end of the file, write never
    // (a disk that fills up is an error). transferred() tells how much moved, also after an error.
    Result<std::size_t, int> read(std::span<std::uint8_t> buffer);
    Result<std::size_t, int> write(std::span<const std::uint8_t> data);
    std::size_t transferred() const { return transferred_; }
    Result<std::int64_t, int> seek(std::int64_t offset, Origin origin);
    Result<std::int64_t, int> size() const;
    int truncate(std::int64_t length);   // 0 or a DOS error number
    int sync();                          // 0 or a DOS error number
    int close();                         // 0 or a DOS error number; the handle is closed either way

private:
    friend Result<ShareFile, int> share_open(const std::filesystem::path&, OpenMode, mode_t);
    explicit ShareFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::size_t transferred_ = 0;
};

// Opens path with the given access, sharing and creation; new files get permissions perms (less
// the umask). Create::Truncate empties the file only once the sharing check has passed, and needs
// write access (12 otherwise). A directory is refused (65), a missing file is 2, a missing
// directory on the way 3.
Result<ShareFile, int> share_open(const std::filesystem::path& path, OpenMode mode, mode_t perms = 0660);

// True while the open file is still the one that path names (not replaced by a rename since).
bool still_named(const ShareFile& file, const std::filesystem::path& path);

// Replaces path by data: write to a temporary beside it, fsync, rename over, fsync the directory.
// 0 or a DOS error; on an error the old file is untouched and no temporary is left. A path that is
// a symbolic link has its target replaced. No sharing check is made: callers that need one hold
// the file open in the mode they need while they replace it.
int replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> data, mode_t perms = 0660);

}  // namespace zq::platform
