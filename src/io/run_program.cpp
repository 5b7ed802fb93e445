/*
 * Runs another program to its end while the node waits, and finds the host file that a configured
 * program name stands for. Both public run functions go through run, which flushes output,
 * suspends the console, forks, waits in the node's clock and resumes the console; run_command_line
 * only puts /bin/sh in front. resolve_program sorts a name into DOS path, host path or bare name,
 * and candidates are tested with runnable.
 */
#include "io/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "io/caller_output.h"
#include "node/console_device.h"
#include "node/node.h"
#include "platform/signals.h"

namespace zq::io {

namespace {

// Polled while waiting for a child whose exit cannot be watched through a descriptor.
constexpr std::int64_t kChildPollMs = 50;

// Waits for the child without blocking outside Clock::wait: its pidfd becomes readable when it
// ends. Returns the waitpid status.
int wait_for_child(Node& node, pid_t pid) {
    int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        if (pid_fd >= 0) {
            pollfd watch{pid_fd, POLLIN, 0};
            node.clock.wait(std::span(&watch, 1), node.clock.monotonic_ms() + 1000);
        } else {
            node.clock.sleep_ms(kChildPollMs);
        }
    }
    if (pid_fd >= 0) ::close(pid_fd);
    return status;
}

int run(Node& node, const std::vector<std::string>& arguments, ChildOutput output) {
    if (arguments.empty() || arguments[0].empty()) return -1;
    // Built before the fork, so the child need not allocate for it. The pointers borrow from
    // arguments, which has to stay alive and unchanged until the exec.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    flush_output(node);
    // The child reports a failed exec through this pipe; a successful exec closes it unread.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;

    // From here the function runs on to console_resume even when fork fails; an early return would
    // leave the console suspended.
    console::console_suspend(node);
    pid_t pid = ::fork();
    if (pid == 0) {
        platform::reset_signals_for_child();
        if (output == ChildOutput::Discarded) {
            // The copies made by dup2 do not inherit O_CLOEXEC, so they survive the exec while
            // this descriptor closes.
            int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (nothing >= 0) {
                for (int fd : {0, 1, 2}) ::dup2(nothing, fd);
            }
        }
        ::execvp(argv[0], argv.data());
        int error = errno;
        (void)::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int result = -1;
    if (pid > 0) {
        int exec_error = 0;
        ssize_t got;
        do {
            got = ::read(report[0], &exec_error, sizeof exec_error);
        } while (got < 0 && errno == EINTR);
        // The child is waited for after a failed exec too, to reap it; the pipe then tells that
        // case from a program that itself exits with 127.
        int status = wait_for_child(node, pid);
        if (got == static_cast<ssize_t>(sizeof exec_error)) {
            result = -1;
        } else if (status >= 0 && WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        } else if (status >= 0 && WIFSIGNALED(status)) {
            result = 128 + WTERMSIG(status);
        }
    }
    ::close(report[0]);
    console::console_resume(node);
    return result;
}

}  // namespace

int run_program(Node& node, const std::vector<std::string>& arguments, ChildOutput output) {
    return run(node, arguments, output);
}

// The shell is what gets executed, so a command it cannot find comes back as the shell's 127, not
// as -1.
int run_command_line(Node& node, std::string_view command_line) {
    return run(node, {"/bin/sh", "-c", std::string(command_line)}, ChildOutput::Console);
}

namespace {

// Directories can carry the execute bit too, so access alone would not do.
bool runnable(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// C:DOOR and DOORS\RUN count as DOS paths, /opt/door does not.
bool dos_path(std::string_view name) {
    return (name.size() >= 2 && name[1] == ':') || name.find('\\') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> find_on_path(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry, as between the colons of /bin::/usr/bin, is skipped and not taken as the
        // current directory.
        if (folder.empty()) continue;
        if (auto candidate = std::filesystem::path(folder) / name; runnable(candidate)) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> resolve_program(Node& node, std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (dos_path(name)) {
        // C:\V1.0\DOOR has the base DOOR, so the dot in the folder does not count, and DOOR,
        // DOOR.COM, DOOR.EXE and DOOR.BAT are tried in that order.
        std::string_view base = name.substr(name.find_last_of("\\:") + 1);
        std::vector<std::string> tries{std::string(name)};
        if (base.find('.') == std::string_view::npos)
            for (const char* extension : {".COM", ".EXE", ".BAT"}) tries.push_back(std::string(name) + extension);
        for (const std::string& dos : tries)
            if (auto host = node.paths.to_host(dos); runnable(host)) return host.string();
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        if (runnable(std::filesystem::path(name))) return std::string(name);
        return std::nullopt;
    }
    return find_on_path(name);
}

}  // namespace zq::io
