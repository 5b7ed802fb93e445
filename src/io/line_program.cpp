/*
 * Runs a program on a pty and relays bytes between it and the caller's line until it ends.
 * run_on_line opens the pty, forks, and reads a close-on-exec pipe to learn whether the exec
 * worked; start_child prepares the child's side and never returns. Relay then owns the pty master
 * and loops: check carrier, reap the child, copy output, copy input, and sleep in the node's clock
 * until a descriptor or deadline is due. The flags child_done_ and hung_up_ decide what is still
 * relayed and when the loop stops.
 */
#include "io/line_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <poll.h>

#include "node/node.h"
#include "io/caller_output.h"
#include "platform/signals.h"
#include "node/com_port.h"

namespace zq::io {
namespace {

constexpr std::size_t kRelayBlock = 16384;
constexpr std::int64_t kCarrierCheckMs = 500;
// After the program ended, what it left on the pty is still relayed while it keeps coming; a
// process it left behind that holds the terminal is not waited for beyond this.
constexpr std::int64_t kLeftoverQuietMs = 1000;
constexpr std::int64_t kLeftoverLimitMs = 3000;
constexpr int kColumns = 80;

struct Pty {
    int master = -1;
    std::string slave_name;
};

Pty open_pty(int rows) {
    Pty pty;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return pty;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return pty;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return pty;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = kColumns;
    ::ioctl(master, TIOCSWINSZ, &size);
    pty.master = master;
    pty.slave_name = name;
    return pty;
}

// Runs in the forked child. setsid comes first because only a session leader can take the slave as
// its controlling terminal; it also makes the child's pid its process group id, which the
// kill(-child_) calls in Relay rely on.
[[noreturn]] void start_child(const std::string& slave_name, const LineProgram& program, int report) {
    platform::reset_signals_for_child();
    ::setsid();
    int slave = ::open(slave_name.c_str(), O_RDWR);
    if (slave < 0) ::_exit(127);
    ::ioctl(slave, TIOCSCTTY, 0);
    termios raw{};
    if (::tcgetattr(slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
    }
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    // With a standard descriptor closed in the parent, the slave can itself be 0, 1 or 2 and then
    // has to stay open.
    if (slave > 2) ::close(slave);
    if (!program.working_directory.empty() && ::chdir(program.working_directory.c_str()) != 0) {
        int error = errno;
        (void)::write(report, &error, sizeof error);
        ::_exit(127);
    }
    std::vector<char*> argv;
    for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    int error = errno;
    (void)::write(report, &error, sizeof error);
    ::_exit(127);
}

// Turns a waitpid status into one number: exit(3) gives 3, death by SIGKILL (9) gives 137.
int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

class Relay {
public:
    Relay(Node& node, const LineProgram& program, pid_t child, int master)
        : node_(node), program_(program), child_(child), master_(master) {
        // Becomes readable when the child ends and so cuts the wait short; if it is -1, the loop's
        // own waitpid still notices the end on a later pass.
        pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    }
    ~Relay() {
        if (pid_fd_ >= 0) ::close(pid_fd_);
        if (master_ >= 0) ::close(master_);
    }

    LineProgramResult run() {
        LineProgramResult result;
        result.started = true;
        int status = 0;
        for (;;) {
            if (!hung_up_ && !serial::com_carrier(node_)) hang_up(result);
            if (hung_up_ && node_.clock.monotonic_ms() >= kill_at_ && !killed_) {
                ::kill(-child_, SIGKILL);
                ::kill(child_, SIGKILL);
                killed_ = true;
            }
            // Reaping comes before from_program, so while the pty is open at least one read
            // follows the moment the end is noticed, and the program's last output is not skipped.
            if (!child_done_ && ::waitpid(child_, &status, WNOHANG) == child_) {
                child_done_ = true;
                std::int64_t now = node_.clock.monotonic_ms();
                leftover_until_ = now + kLeftoverQuietMs;
                leftover_limit_ = now + kLeftoverLimitMs;
            }
            bool pty_open = master_ >= 0 && from_program();
            if (!hung_up_) to_program();
            // A child found ended at 10000 ms gets a quiet limit of 11000 and a hard limit of
            // 13000; output at 10800 moves the first to 11800 but not the second.
            if (child_done_ && (!pty_open || leftovers_over())) break;
            wait();
        }
        // Whatever still holds the terminal (a process the program started and left behind, in
        // its group or not) loses it now: closing the master hangs up the pty.
        if (master_ >= 0) {
            ::kill(-child_, SIGHUP);
            ::close(master_);
            master_ = -1;
        }
        serial::com_drain_output(node_);
        result.exit_status = exit_code(status);
        return result;
    }

private:
    // Program output to the line; false once the pty has closed (every slave end is gone).
    bool from_program() {
        std::array<std::uint8_t, kRelayBlock> buffer;
        // At most 8 blocks of 16384 bytes, 131072 in all, before the loop gets back to the carrier
        // check and the caller's input, however fast the program writes.
        for (int round = 0; round < 8; ++round) {
            ssize_t got = ::read(master_, buffer.data(), buffer.size());
            if (got > 0) {
                std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(got));
                // After a hang-up the output is still read but no longer sent, so a program
                // finishing its work does not block on a full pty.
                if (!hung_up_) {
                    serial::com_send(node_, bytes);
                    serial::com_drain_output(node_);
                }
                if (program_.mirror_output) node_.term.mirror.feed(bytes);
                if (child_done_) leftover_until_ = node_.clock.monotonic_ms() + kLeftoverQuietMs;
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
            // EIO: no slave end is open any longer.
            ::close(master_);
            master_ = -1;
            return false;
        }
        return true;
    }

    // New input is taken only once pending_ is empty, which keeps the bytes in order and holds
    // back at most one block.
    void to_program() {
        if (master_ < 0) return;
        if (pending_.empty()) {
            std::array<std::uint8_t, kRelayBlock> buffer;
            std::size_t got = serial::com_receive(node_, buffer);
            pending_.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        }
        while (!pending_.empty()) {
            ssize_t sent = ::write(master_, pending_.data(), pending_.size());
            // A full pty refuses the write; the rest stays in pending_ and wait asks for POLLOUT.
            if (sent <= 0) break;
            pending_.erase(pending_.begin(), pending_.begin() + sent);
        }
    }

    bool leftovers_over() const {
        std::int64_t now = node_.clock.monotonic_ms();
        return now >= leftover_until_ || now >= leftover_limit_;
    }

    // Called once, as run tests hung_up_ first. Unsent input is dropped, and kill_at_ marks the
    // end of the grace period, when SIGKILL follows.
    void hang_up(LineProgramResult& result) {
        result.carrier_lost = true;
        hung_up_ = true;
        pending_.clear();
        ::kill(-child_, SIGHUP);
        ::kill(child_, SIGHUP);
        kill_at_ = node_.clock.monotonic_ms() + program_.hang_up_grace_ms;
    }

    void wait() {
        std::array<pollfd, 3> watch{};
        std::size_t count = 0;
        if (master_ >= 0) {
            short events = POLLIN;
            if (!pending_.empty()) events |= POLLOUT;
            watch[count++] = {master_, events, 0};
        }
        int line = serial::com_poll_fd(node_);
        // The line is left out while input is pending: to_program would not read it, and a
        // readable descriptor would end each wait at once.
        if (!hung_up_ && line >= 0 && pending_.empty()) watch[count++] = {line, POLLIN, 0};
        if (pid_fd_ >= 0 && !child_done_) watch[count++] = {pid_fd_, POLLIN, 0};
        std::int64_t deadline = node_.clock.monotonic_ms() + kCarrierCheckMs;
        if (hung_up_ && !killed_) deadline = std::min(deadline, kill_at_);
        if (child_done_) deadline = std::min({deadline, leftover_until_, leftover_limit_});
        node_.clock.wait(std::span<pollfd>(watch.data(), count), deadline);
    }

    Node& node_;
    const LineProgram& program_;
    pid_t child_;
    int master_;
    int pid_fd_ = -1;
    bool child_done_ = false;
    bool hung_up_ = false;
    bool killed_ = false;
    std::int64_t kill_at_ = 0;
    std::int64_t leftover_until_ = 0;  // after the program ended: quiet until then, or stop
    std::int64_t leftover_limit_ = 0;
    std::vector<std::uint8_t> pending_;
};

}  // namespace

// Quotes mean nothing here: rz "my file" becomes three words, rz, "my and file".
std::vector<std::string> split_command_words(std::string_view command) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < command.size()) {
        std::size_t start = command.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = command.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = command.size();
        words.emplace_back(command.substr(start, end - start));
        at = end;
    }
    return words;
}

LineProgramResult run_on_line(Node& node, const LineProgram& program) {
    // The program speaks to the caller's terminal itself, in whatever character set.
    serial::RawLine raw(node);
    LineProgramResult failed;
    if (program.arguments.empty() || program.arguments[0].empty()) return failed;
    flush_output(node);
    int rows = node.term.screen_length > 0 ? node.term.screen_length : 24;
    Pty pty = open_pty(rows);
    if (pty.master < 0) return failed;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(pty.master);
        return failed;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        start_child(pty.slave_name, program, report[1]);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        ::close(pty.master);
        return failed;
    }
    // A successful exec closes the pipe, so the read ends with zero bytes; a full int is the errno
    // of a failed chdir or exec. The parent's own write end has to be closed by now, or the read
    // would never see the end.
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    // The relay runs even after a failed exec: it reaps the child and closes the master, and only
    // then is the result marked as not started.
    Relay relay(node, program, child, pty.master);
    LineProgramResult result = relay.run();
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        result.started = false;
        result.exit_status = -1;
    }
    return result;
}

}  // namespace zq::io
