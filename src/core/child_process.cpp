/*
 * Starts a program with fork and execv and waits for its end through the node's clock. A failed
 * exec is told apart from a program's own exit status by an errno sent over a pipe, so run_child
 * can return either a status or an error. wait_for_console_key sleeps on the same clock.
 */
#include "core/child_process.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "node/console_poll.h"
#include "node/node.h"
#include "platform/signals.h"

namespace zq::core {

Result<int, int> run_child(Node& node, const std::vector<std::string>& argv) {
    if (argv.empty()) return fail(EINVAL);
    std::vector<char*> args;
    // execv takes pointers to non-const text; they point into argv, which must stay alive until
    // the exec.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child reports a failed exec through this pipe; a clean exec closes it unseen.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(errno);
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(error);
    }
    if (pid == 0) {
        platform::reset_signals_for_child();
        ::execv(args[0], args.data());
        int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int exec_error = 0;
    // Blocks until the child has sent its errno or a successful exec has closed the pipe, which
    // reads as 0 bytes. The parent's own write end must be closed by now, or that end would never
    // show.
    ssize_t got = ::read(report[0], &exec_error, sizeof exec_error);
    ::close(report[0]);

    // Without a pidfd the result is -1 and the loop below checks every 50 ms instead.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            node.clock.wait(std::span<pollfd>(&p, 1), node.clock.monotonic_ms() + 60'000);
        } else {
            node.clock.sleep_ms(50);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    // Tested after the child has been collected, so a failed start leaves no zombie and its 127 is
    // not taken for a program's status.
    if (got == static_cast<ssize_t>(sizeof exec_error)) return fail(exec_error);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

void wait_for_console_key(Node& node) {
    for (;;) {
        if (console::console_poll(node) && console::console_take_key(node)) return;
        int fd = console::console_input_fd(node);
        if (fd < 0) return;
        pollfd p{fd, POLLIN, 0};
        node.clock.wait(std::span<pollfd>(&p, 1),
                        console::console_next_deadline_ms(node, node.clock.monotonic_ms() + 60'000));
    }
}

}  // namespace zq::core
