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

}  // namespace zq::platform
