#include "platform/share_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/dos_error.h"

namespace zq::platform {
namespace {

// The sharing marks live far beyond any data the board keeps, one range per mark. Readable opens
// take a shared lock on the first byte of a range; write-only opens an exclusive lock on a random
// byte of the rest. Looking for "anyone else" is a test for any lock in the whole range.
constexpr off_t kMarkBase = 0x7FFF'FFFF'0000;
constexpr off_t kMarkSpan = off_t{1} << 20;

enum class Mark { ReadAccess = 0, WriteAccess = 1, DenyRead = 2, DenyWrite = 3 };

constexpr off_t mark_start(Mark mark) { return kMarkBase + static_cast<off_t>(mark) * kMarkSpan; }

struct Intent {
    bool reads;
    bool writes;
    bool denies_read;
    bool denies_write;
};

Intent intent_of(OpenMode mode) {
    Intent intent{};
    intent.reads = mode.access != Access::Write;
    intent.writes = mode.access != Access::Read;
    intent.denies_read = mode.share == Share::DenyAll || mode.share == Share::DenyRead;
    intent.denies_write = mode.share == Share::DenyAll || mode.share == Share::DenyWrite;
    return intent;
}

std::uint64_t random_number() {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
    // No entropy yet (very early boot): distinct enough for a lock slot or a temporary name.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    static std::atomic<std::uint64_t> counter{0};
    return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
           (static_cast<std::uint64_t>(::getpid()) << 40) ^ ++counter;
}

// 0, kDosAccessDenied when another open holds a conflicting lock, or another DOS error.
int set_lock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    while (::fcntl(fd, F_OFD_SETLK, &lock) == -1) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return kDosAccessDenied;
        return dos_error_of(errno);
    }
    return 0;
}

int take_mark(int fd, Mark mark, bool readable) {
    if (readable) return set_lock(fd, F_RDLCK, mark_start(mark), 1);
    off_t slot = 1 + static_cast<off_t>(random_number() % static_cast<std::uint64_t>(kMarkSpan - 1));
    return set_lock(fd, F_WRLCK, mark_start(mark) + slot, 1);
}

// 0 when no other open holds the mark, kDosAccessDenied when one does, or another DOS error.
int check_mark_free(int fd, Mark mark) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = mark_start(mark);
    probe.l_len = kMarkSpan;
    while (::fcntl(fd, F_OFD_GETLK, &probe) == -1) {
        if (errno != EINTR) return dos_error_of(errno);
    }
    return probe.l_type == F_UNLCK ? 0 : kDosAccessDenied;
}

// Takes this open's marks, then looks for the marks it must not meet (see the header).
int claim_sharing(int fd, Intent intent, bool readable) {
    struct Step {
        bool wanted;
        Mark mine;
        Mark conflicting;
    };
    const Step steps[] = {
        {intent.reads, Mark::ReadAccess, Mark::DenyRead},
        {intent.writes, Mark::WriteAccess, Mark::DenyWrite},
        {intent.denies_read, Mark::DenyRead, Mark::ReadAccess},
        {intent.denies_write, Mark::DenyWrite, Mark::WriteAccess},
    };
    for (const Step& step : steps) {
        if (!step.wanted) continue;
        if (int error = take_mark(fd, step.mine, readable)) return error;
    }
    for (const Step& step : steps) {
        if (!step.wanted) continue;
        if (int error = check_mark_free(fd, step.conflicting)) return error;
    }
    return 0;
}

bool is_existing_directory(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// DOS told a missing file (2) from a missing directory on the way (3).
int open_error(const std::filesystem::path& path, int errno_value) {
    if (errno_value != ENOENT) return dos_error_of(errno_value);
    std::filesystem::path parent = path.parent_path();
    return parent.empty() || is_existing_directory(parent) ? kDosFileNotFound : kDosPathNotFound;
}

int open_retrying(const std::filesystem::path& path, int flags, mode_t perms) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, perms);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void close_quietly(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// 0 or an errno value; *written counts what reached the file.
int write_all(int fd, std::span<const std::uint8_t> data, std::size_t* written) {
    *written = 0;
    while (*written < data.size()) {
        ssize_t n = ::write(fd, data.data() + *written, data.size() - *written);
        if (n > 0) {
            *written += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return ENOSPC;   // no progress and no reason: treat as a full disk rather than loop
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int fsync_retrying(int fd) {
    while (::fsync(fd) == -1) {
        if (errno == EINTR) continue;
        // Descriptors that cannot be synchronised (pipes, some special files) have nothing to flush.
        if (errno == EINVAL || errno == EROFS) return 0;
        return errno;
    }
    return 0;
}

}  // namespace

ShareFile::ShareFile(ShareFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), transferred_(other.transferred_) {}

ShareFile& ShareFile::operator=(ShareFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        transferred_ = other.transferred_;
    }
    return *this;
}

ShareFile::~ShareFile() { close(); }

Result<std::size_t, int> ShareFile::read(std::span<std::uint8_t> buffer) {
    transferred_ = 0;
    if (fd_ < 0) return fail(kDosInvalidHandle);
    while (transferred_ < buffer.size()) {
        ssize_t n = ::read(fd_, buffer.data() + transferred_, buffer.size() - transferred_);
        if (n > 0) {
            transferred_ += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return fail(dos_error_of(errno));
        }
    }
    return transferred_;
}

Result<std::size_t, int> ShareFile::write(std::span<const std::uint8_t> data) {
    transferred_ = 0;
    if (fd_ < 0) return fail(kDosInvalidHandle);
    if (int error = write_all(fd_, data, &transferred_)) return fail(dos_error_of(error));
    return transferred_;
}

Result<std::int64_t, int> ShareFile::seek(std::int64_t offset, Origin origin) {
    if (fd_ < 0) return fail(kDosInvalidHandle);
    int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) return fail(dos_error_of(errno));
    return static_cast<std::int64_t>(position);
}

Result<std::int64_t, int> ShareFile::size() const {
    if (fd_ < 0) return fail(kDosInvalidHandle);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return fail(dos_error_of(errno));
    return static_cast<std::int64_t>(info.st_size);
}

int ShareFile::truncate(std::int64_t length) {
    if (fd_ < 0) return kDosInvalidHandle;
    if (length < 0) return kDosInvalidParameter;
    while (::ftruncate(fd_, static_cast<off_t>(length)) == -1) {
        if (errno != EINTR) return dos_error_of(errno);
    }
    return 0;
}

int ShareFile::sync() {
    if (fd_ < 0) return kDosInvalidHandle;
    return dos_error_of(fsync_retrying(fd_));
}

int ShareFile::close() {
    if (fd_ < 0) return kDosInvalidHandle;
    int fd = std::exchange(fd_, -1);
    // Linux releases the descriptor even when close reports EINTR; retrying could close another's.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return dos_error_of(errno);
}

Result<ShareFile, int> share_open(const std::filesystem::path& path, OpenMode mode, mode_t perms) {
    Intent intent = intent_of(mode);
    if (mode.create == Create::Truncate && !intent.writes) return fail(kDosInvalidAccessCode);

    // O_NONBLOCK only for the open itself, so that a FIFO in a configured path cannot hang the node.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (intent.writes ? O_RDWR : O_RDONLY);
    if (mode.create != Create::No) flags |= O_CREAT;
    // A file replaced by rename between our open and our claim (a repack, a trim) would leave us
    // holding the old one while others use the new: the claim is good only if the name still
    // leads to the file we opened.
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        bool readable = true;
        int fd = open_retrying(path, flags, perms);
        if (fd < 0 && errno == EACCES && mode.access == Access::Write) {
            fd = open_retrying(path, (flags & ~O_ACCMODE) | O_WRONLY, perms);
            readable = false;
        }
        if (fd < 0) return fail(open_error(path, errno));
        ShareFile file(fd);

        struct stat info {};
        if (::fstat(fd, &info) != 0) return fail(dos_error_of(errno));
        if (S_ISDIR(info.st_mode)) return fail(dos_error_of(EISDIR));
        int status_flags = ::fcntl(fd, F_GETFL);
        if (status_flags == -1 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) == -1) {
            return fail(dos_error_of(errno));
        }

        // On failure the file closes here, which drops whatever marks were taken.
        if (int error = claim_sharing(fd, intent, readable)) return fail(error);
        struct stat now {};
        bool same = ::stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino;
        if (!same && attempt < kAttempts) continue;
        if (!same) return fail(kDosAccessDenied);
        if (mode.create == Create::Truncate) {
            if (int error = file.truncate(0)) return fail(error);
        }
        return file;
    }
}

bool still_named(const ShareFile& file, const std::filesystem::path& path) {
    struct stat held {}, named {};
    if (::fstat(file.fd(), &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> data, mode_t perms) {
    std::filesystem::path target = path;
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::canonical(path, error);
        if (!error) target = resolved;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    // The temporary carries the file's name (when short enough) so a sysop can tell what it was.
    std::string stem = target.filename().string();
    if (stem.size() > 200) stem.clear();
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random_number()));
        temporary = folder / ("." + stem + suffix);
        fd = open_retrying(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, perms);
        if (fd < 0 && errno != EEXIST) return open_error(temporary, errno);
    }
    if (fd < 0) return dos_error_of(EEXIST);

    std::size_t written = 0;
    int error = write_all(fd, data, &written);
    if (error == 0) error = fsync_retrying(fd);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return dos_error_of(error);
    }

    // The rename is durable only once the directory entry is on disk.
    int directory = open_retrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory < 0) return 0;
    error = fsync_retrying(directory);
    close_quietly(directory);
    return dos_error_of(error);
}

}  // namespace zq::platform
