#include "node/printer_output.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace zq::io {

namespace {
// A printer that stops taking text must not stop the node: beyond this much unsent text the
// rest is dropped, as a printer out of paper lost it.
constexpr std::size_t kMaxPending = 65536;
constexpr std::size_t kFlushAt = 512;
}  // namespace

void PrinterOutput::print(const std::string& target, std::uint8_t byte) {
    if (target.empty()) return;
    if (target != target_) {
        close();
        target_ = target;
        failed_ = false;
    }
    reap();
    if (failed_) return;
    if (pending_.size() < kMaxPending) pending_.push_back(static_cast<char>(byte));
    if (pending_.size() >= kFlushAt) flush();
}

bool PrinterOutput::open(const std::string& target) {
    if (target.front() != '|') {
        fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0660);
        return fd_ >= 0;
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return false;
    }
    if (pid == 0) {
        platform::reset_signals_for_child();
        ::dup2(pipe_fds[0], STDIN_FILENO);
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
        // The printer command is the host owner's setting, so the shell may run it.
        std::string command = target.substr(1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    fd_ = pipe_fds[1];
    child_ = pid;
    return true;
}

void PrinterOutput::flush() {
    if (pending_.empty() || failed_ || target_.empty()) return;
    if (fd_ < 0 && !open(target_)) {
        failed_ = true;
        pending_.clear();
        return;
    }
    std::size_t sent = 0;
    while (sent < pending_.size()) {
        ssize_t n = ::write(fd_, pending_.data() + sent, pending_.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN) {
                failed_ = true;
                pending_.clear();
                return;
            }
            break;   // the printer is busy: the rest waits for the next flush
        }
    }
    pending_.erase(0, sent);
}

void PrinterOutput::close() {
    if (fd_ >= 0) {
        if (!pending_.empty()) flush();
        ::close(fd_);
        fd_ = -1;
    }
    pending_.clear();
    // The command gets end of input and finishes on its own; it is reaped without waiting, now
    // or at a later print or close.
    if (child_ > 0) {
        finished_child_ = child_;
        child_ = -1;
    }
    reap();
}

void PrinterOutput::reap() {
    if (finished_child_ <= 0) return;
    int status = 0;
    if (::waitpid(finished_child_, &status, WNOHANG) != 0) finished_child_ = -1;
}

}  // namespace zq::io
