#include "platform/liveness_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zq::platform {

LivenessLock::~LivenessLock() {
    if (fd_ >= 0) ::close(fd_);
}

LivenessLock& LivenessLock::operator=(LivenessLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Result<LivenessLock, int> claim_liveness(const std::filesystem::path& file, std::int64_t byte) {
    // Close-on-exec: a door or shell started by the holder must not keep the claim alive.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) return fail(errno);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(byte);
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        int error = errno == EACCES ? EAGAIN : errno;
        ::close(fd);
        return fail(error);
    }
    return LivenessLock(fd);
}

bool liveness_claimed(const std::filesystem::path& file, std::int64_t byte) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A test for a write lock from an open file description of our own: the holder's lock
    // conflicts with it even when the holder is this process.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(byte);
    lock.l_len = 1;
    bool claimed = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return claimed;
}

}  // namespace zq::platform
