/*
 * Mirrors a ScreenBuffer into a file through one descriptor, which the object owns and a move
 * hands on. open prepares the descriptor; sync then overwrites the bytes from offset 0 when the
 * buffer's version differs from the last one written in full. A failed sync leaves that record
 * alone, so the next call starts over.
 */
#include "platform/screen_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zq::platform {

Result<ScreenFile, int> ScreenFile::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return fail(errno);
    // A file left world-readable by an earlier run keeps its group but loses the world's access.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0007) != 0) ::fchmod(fd, info.st_mode & 07770);
    // A shorter file is extended with zero bytes, so the size is right before the first sync.
    if (::ftruncate(fd, static_cast<off_t>(ScreenBuffer::kBytes)) != 0) {
        // close may change errno, so the code is saved first.
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    return ScreenFile(fd);
}

ScreenFile::ScreenFile(ScreenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), written_(other.written_), written_version_(other.written_version_) {}

ScreenFile& ScreenFile::operator=(ScreenFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        written_ = other.written_;
        written_version_ = other.written_version_;
    }
    return *this;
}

ScreenFile::~ScreenFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ScreenFile::sync(const ScreenBuffer& screen) {
    if (fd_ < 0) return false;
    // written_ forces the first write, whatever the version says.
    if (written_ && screen.version() == written_version_) return true;
    auto bytes = screen.bytes();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    written_ = true;
    written_version_ = screen.version();
    return true;
}

}  // namespace zq::platform
