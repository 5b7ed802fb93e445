#pragma once
// A claim that lasts exactly as long as its holder runs: one byte of a file locked with an OFD
// write lock. A second process asking for the same byte learns at once that the holder is alive;
// the kernel drops the lock when the holder ends, however it ends, so nothing stale is left
// behind. Works across machines on network file systems with byte-range locks (NFSv4, SMB3).
#include <cstdint>
#include <filesystem>

#include "platform/result.h"

namespace zq::platform {

class LivenessLock {
public:
    LivenessLock() = default;
    ~LivenessLock();
    LivenessLock(LivenessLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LivenessLock& operator=(LivenessLock&& other) noexcept;
    LivenessLock(const LivenessLock&) = delete;
    LivenessLock& operator=(const LivenessLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    friend Result<LivenessLock, int> claim_liveness(const std::filesystem::path&, std::int64_t);
    explicit LivenessLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Locks byte `byte` of `file` (created 0660 when missing). The error is EAGAIN when another
// holder has it, otherwise the errno of what failed (a file system without locks, say).
Result<LivenessLock, int> claim_liveness(const std::filesystem::path& file, std::int64_t byte);

// True when some holder (this process included) has byte `byte` of `file` claimed; false when
// nobody does or the file cannot be looked at.
bool liveness_claimed(const std::filesystem::path& file, std::int64_t byte);

}  // namespace zq::platform
