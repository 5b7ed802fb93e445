/*
 * Keeps the nodes of a board running from one loop: run() claims the board, starts the nodes, then
 * sleeps in poll() until a pipe has output, a signal arrives or a deadline passes. Output goes
 * through read_output() and take_line() to the log and the status file. A child's end goes through
 * reap() to ended(), which asks the run's RestartPolicy and then starts the node again, runs its
 * door, sets a deadline or marks it stopped. The NodeRun records carry this state from round to
 * round. prepare() must come first, since it takes the lock and blocks the signals before a child
 * exists.
 */
#include "board/supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/node_status.h"
#include "board/restart_policy.h"
#include "io/run_program.h"
#include "node/config_loader.h"
#include "node/node.h"
#include "node/exit_code.h"
#include "platform/clock.h"
#include "platform/host_settings.h"
#include "platform/liveness_lock.h"
#include "platform/share_file.h"
#include "platform/text.h"

extern char** environ;

namespace zq::board {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kMaxLogLine = 1024;
constexpr milliseconds kStopGrace{30000};

// Pauses and run times use this clock, so setting the system's time doesn't stretch or shorten
// them.
std::int64_t monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t wall_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string log_stamp() {
    std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &parts);
    return text;
}

class BoardLog {
public:
    explicit BoardLog(int fd) : fd_(fd) {}
    void line(int node_number, std::string_view text) {
        std::string out = log_stamp();
        if (node_number > 0) out += "node " + std::to_string(node_number) + ": ";
        // Control bytes other than tab become '?': an escape sequence is logged as "?[2J", and a
        // line feed inside the text can't start a false log line. Text past 1024 bytes is cut.
        for (char c : text.substr(0, kMaxLogLine)) {
            const auto byte = static_cast<unsigned char>(c);
            out += byte < 0x20 && c != '\t' ? '?' : c;
        }
        out += '\n';
        std::string_view rest = out;
        while (!rest.empty()) {
            ssize_t n = ::write(fd_, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
};

// Once started, a node has a process (pid > 0), a pending start (restart_at_ms >= 0) or is
// stopped; run() goes on while one of the first two holds for some node. The node pointer leads
// into the Board's own list, which must stay unchanged meanwhile.
struct NodeRun {
    const BoardNode* node = nullptr;
    pid_t pid = -1;
    bool in_door = false;         // pid is the exit-mode door, not the node
    int output = -1;              // read end of the pipe from the node (or its door)
    std::string partial;          // output not yet ended by a line feed
    std::int64_t started_ms = 0;
    std::int64_t restart_at_ms = -1;   // a pending start, on the monotonic clock
    bool stopped = false;
    RestartPolicy policy;
    NodeStatus status;
};

std::string exit_text(NodeEnd end) {
    if (end.signalled) return std::string("killed by signal ") + std::to_string(end.code) + " (" + strsignal(end.code) + ")";
    return "exit " + std::to_string(end.code);
}

// Used both as the node's argument, read from the board's folder it runs in, and under
// board.folder in exit_door_program(). An absolute path serves both, because joining it to the
// folder yields the path itself.
std::string config_file_of(const NodeRun& run) {
    return run.node->config_file.empty() ? node_config_name(run.node->node_number) : run.node->config_file.string();
}

// The door an exit code names for a node on its port (node/exit_code.h), as the host path of the
// program the node's configuration gives it (a DOS path through the drive folders, a host path or
// a name on PATH, as the node itself runs doors); nothing when the code names no exit-mode door.
std::optional<std::string> exit_door_program(const Board& board, const NodeRun& run, int code) {
    // Door codes come in four bands of 40, chosen by port. On port 2 the group is 1, so code 143
    // gives 143 - 101 - 40 = 2, the third door, while code 101 gives -40 and names none. Port 5 is
    // in group 0 again.
    const int group = (run.node->port - 1) % 4;
    const int index = code - exit_status(ExitCode::FirstDoor) - 40 * group;
    if (index < 0 || index >= static_cast<int>(core::kDoorCount)) return std::nullopt;
    // Read afresh at each such exit, so the door table is the one on disk now.
    auto config = core::load_configuration(board.folder / config_file_of(run), config_file_of(run), {}, nullptr);
    if (!config || index >= config->door_count || !config->door_exit_flag[index]) return std::nullopt;
    platform::SystemClock clock;
    Node node(platform::HostSettings::from_environment(board.folder), clock);
    node.config = std::move(*config);
    return io::resolve_program(node, platform::trim_trailing_blanks(node.config.door_program[index]));
}

// The port's terminal of the line daemon, when the daemon holds the node's call.
std::string daemon_terminal(const BoardNode& node) {
    // With ZQBBS_ZQCOMM set to /tmp/zq, port 2 gives /tmp/zq.COM2. An empty result makes spawn()
    // give the door /dev/null for input and the pipe for output.
    const char* daemon = std::getenv("ZQBBS_ZQCOMM");
    if (daemon == nullptr || *daemon == 0) return {};
    std::string terminal = std::string(daemon) + ".COM" + std::to_string(node.port);
    return ::access(terminal.c_str(), R_OK | W_OK) == 0 ? terminal : std::string();
}

class Supervisor {
public:
    Supervisor(const Board& board, const SupervisorOptions& options)
        : board_(board), options_(options), log_(options.log_fd) {}

    int run();

private:
    bool prepare();
    void start_node(NodeRun& run);
    void start_door(NodeRun& run, const std::string& program);
    // A node reads its keyboard FIFO; a door its terminal (the daemon's), or nothing.
    pid_t spawn(NodeRun& run, const std::vector<std::string>& argv, bool node_itself, const std::string& terminal = {});
    void read_output(NodeRun& run);
    void take_line(NodeRun& run, std::string_view line);
    void reap();
    void ended(NodeRun& run, NodeEnd end);
    void begin_stop();
    void write_status();
    int poll_timeout() const;

    const Board& board_;
    SupervisorOptions options_;
    BoardLog log_;
    std::vector<NodeRun> runs_;
    int signals_ = -1;
    bool stopping_ = false;
    std::int64_t kill_at_ms_ = -1;
    platform::LivenessLock lock_;
};

bool Supervisor::prepare() {
    std::error_code error;
    std::filesystem::create_directories(run_folder(board_), error);
    if (error) {
        log_.line(0, run_folder(board_).string() + ": " + error.message());
        return false;
    }
    // The lock comes before the FIFOs and the status file, so a second zqboard is turned away
    // before it touches those of the running one.
    auto lock = platform::claim_liveness(lock_file(board_), 0);
    if (!lock) {
        log_.line(0, lock.error() == EAGAIN ? "another zqboard runs this board (" + board_.folder.string() + ")"
                                           : lock_file(board_).string() + ": " + std::strerror(lock.error()));
        return false;
    }
    lock_ = std::move(*lock);
    for (const BoardNode& node : board_.nodes) {
        const auto fifo = keys_fifo(board_, node.node_number);
        struct stat info {};
        // Anything but a FIFO under this name is removed, because mkfifo() would fail on it with
        // EEXIST, which passes for success below. lstat() looks at a symbolic link itself, so a
        // link goes too.
        if (::lstat(fifo.c_str(), &info) == 0 && !S_ISFIFO(info.st_mode)) ::unlink(fifo.c_str());
        if (::mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) {
            log_.line(0, fifo.string() + ": " + std::strerror(errno));
            return false;
        }
        NodeRun run;
        run.node = &node;
        run.status.node_number = node.node_number;
        run.status.port = node.port;
        runs_.push_back(std::move(run));
    }
    // Blocked before the first fork, these signals wait in signals_ instead of ending zqboard. The
    // descriptor is non-blocking because run() reads it until it is empty.
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    signals_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    return signals_ >= 0;
}

// Returns the child's pid, or -1 when the pipe or the fork fails. A failed exec isn't seen here:
// the child reports it through the pipe and exits with 127, which arrives later through reap(). On
// success run.output is the new pipe and an old partial line is gone.
pid_t Supervisor::spawn(NodeRun& run, const std::vector<std::string>& argv, bool node_itself,
                        const std::string& terminal) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry = *e;
        // Inherited values are left out where the board adds its own below, so that a lookup can't
        // find the old one. The "=" keeps port 1 from matching ZQBBS_COM10.
        if (entry.starts_with("ZQBBS_SCREEN=")) continue;
        if (!run.node->line.empty() && entry.starts_with("ZQBBS_COM" + std::to_string(run.node->port) + "=")) continue;
        env_strings.emplace_back(entry);
    }
    env_strings.push_back("ZQBBS_SCREEN=" + screen_file(board_, run.node->node_number).string());
    if (!run.node->line.empty()) env_strings.push_back("ZQBBS_COM" + std::to_string(run.node->port) + "=" + run.node->line);
    env_strings.push_back("ZQBBS_NODE=" + std::to_string(run.node->node_number));
    std::vector<char*> env_list;
    // Taken only now that env_strings is complete: a later push_back could move the strings and
    // leave these pointers dangling.
    for (auto& s : env_strings) env_list.push_back(s.data());
    env_list.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_list;
    for (auto& s : args) arg_list.push_back(s.data());
    arg_list.push_back(nullptr);
    const std::string folder = board_.folder.string();
    const std::string fifo = keys_fifo(board_, run.node->node_number).string();

    pid_t pid = ::fork();
    if (pid == 0) {
        // The child inherits the blocked signals and exec keeps them blocked, so without this
        // reset SIGTERM would stay pending in the node. setsid() also makes the child's pid the
        // number of a new process group, which begin_stop() uses to signal a door.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        // Read and write, so the FIFO always has a writer and the node never reads an end of file.
        int keys = node_itself         ? ::open(fifo.c_str(), O_RDWR)
                   : !terminal.empty() ? ::open(terminal.c_str(), O_RDWR | O_NOCTTY)
                                       : ::open("/dev/null", O_RDONLY);
        if (keys < 0 || ::chdir(folder.c_str()) != 0) _exit(127);
        ::dup2(keys, 0);
        ::dup2(terminal.empty() ? pipe_fds[1] : keys, 1);
        ::dup2(pipe_fds[1], 2);
        // The pipe ends close themselves at exec, but keys was opened without close-on-exec, so
        // its spare copy is closed here. A number up to 2 is a standard descriptor and stays.
        if (keys > 2) ::close(keys);
        if (arg_list[0] != nullptr && std::strchr(arg_list[0], '/') != nullptr) ::execve(arg_list[0], arg_list.data(), env_list.data());
        else ::execvpe(arg_list[0], arg_list.data(), env_list.data());
        // Reached only when exec failed. Descriptor 2 is the pipe, so this text gets into the log
        // as the program's own output.
        const char* text = "cannot start the program\n";
        [[maybe_unused]] auto n = ::write(2, text, std::strlen(text));
        _exit(127);
    }
    ::close(pipe_fds[1]);
    if (pid < 0) {
        ::close(pipe_fds[0]);
        return -1;
    }
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    // An earlier pipe is still open here when a process left behind by the last program holds its
    // write end.
    if (run.output >= 0) ::close(run.output);
    run.output = pipe_fds[0];
    run.partial.clear();
    return pid;
}

void Supervisor::start_node(NodeRun& run) {
    run.restart_at_ms = -1;
    run.in_door = false;
    run.started_ms = monotonic_ms();
    run.pid = spawn(run, {options_.node_program.string(), config_file_of(run)}, true);
    run.status.state = NodeState::Starting;
    run.status.caller.clear();
    run.status.since = wall_seconds();
    if (run.pid < 0) {
        log_.line(run.node->node_number, std::string("cannot be started: ") + std::strerror(errno));
        // A failed fork counts as a fault: signalled = true passes over the exit codes and a run
        // of 0 ms can't reset the pause, so repeated failures wait 1 s, 2 s, 4 s and so on.
        run.restart_at_ms = monotonic_ms() + run.policy.decide({true, 0}, milliseconds(0)).pause.count();
        run.status.state = NodeState::Paused;
    } else {
        log_.line(run.node->node_number, "started (pid " + std::to_string(run.pid) + ", " + config_file_of(run) + ")");
    }
    write_status();
}

// Runs the door in the node's place. in_door makes ended() start the node again afterwards,
// whatever the door's exit status, and makes a stop signal the door's whole process group.
void Supervisor::start_door(NodeRun& run, const std::string& program) {
    run.in_door = true;
    run.started_ms = monotonic_ms();
    const std::string terminal = daemon_terminal(*run.node);
    run.pid = spawn(run, {program, std::to_string(run.node->node_number)}, false, terminal);
    run.status.state = NodeState::InDoor;
    run.status.since = wall_seconds();
    if (run.pid < 0) {
        log_.line(run.node->node_number, "door " + program + " cannot be started: " + std::strerror(errno));
        run.in_door = false;
        start_node(run);
        return;
    }
    log_.line(run.node->node_number, "running door " + program + (terminal.empty() ? "" : " on " + terminal));
    write_status();
}

// An event line updates the status and loses its "node N: " prefix, since BoardLog adds the same
// one. An event with another node's number is logged as it stands and changes no status.
void Supervisor::take_line(NodeRun& run, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto event = split_event_line(line); event && event->node_number == run.node->node_number) {
        if (apply_event(run.status, event->text, wall_seconds())) write_status();
        line = event->text;
    }
    if (!line.empty()) log_.line(run.node->node_number, line);
}

// Reads until the pipe is empty (EAGAIN) or closed. Text after the last line feed waits in
// partial: "ab\ncd" logs "ab" and keeps "cd" for the next read. At end of file that remainder is
// logged as a line of its own.
void Supervisor::read_output(NodeRun& run) {
    char block[4096];
    for (;;) {
        ssize_t n = ::read(run.output, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0 || errno != EAGAIN) {
                if (!run.partial.empty()) take_line(run, run.partial);
                run.partial.clear();
                ::close(run.output);
                run.output = -1;
            }
            return;
        }
        run.partial.append(block, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = run.partial.find('\n', start)) != std::string::npos; start = end + 1)
            take_line(run, std::string_view(run.partial).substr(start, end - start));
        run.partial.erase(0, start);
        // Output without line feeds would grow partial without end, so past 1024 bytes it is
        // handed on as if the line had ended.
        if (run.partial.size() > kMaxLogLine) {
            take_line(run, run.partial);
            run.partial.clear();
        }
    }
}

void Supervisor::ended(NodeRun& run, NodeEnd end) {
    run.pid = -1;
    // Draining the pipe first puts the program's last words into the log before the line that
    // tells of its end.
    if (run.output >= 0) read_output(run);
    const auto ran = milliseconds(monotonic_ms() - run.started_ms);
    const int number = run.node->node_number;
    if (run.in_door) {
        run.in_door = false;
        log_.line(number, "door ended: " + exit_text(end));
        if (stopping_) {
            run.stopped = true;
            run.status.state = NodeState::Stopped;
            write_status();
        } else {
            start_node(run);
        }
        return;
    }
    // While the board stops, each end is final, whatever the policy chose.
    const RestartDecision decision = run.policy.decide(end, ran);
    if (stopping_ || decision.action == AfterExit::Stop) {
        log_.line(number, "stopped: " + exit_text(end));
        run.stopped = true;
        run.status.state = NodeState::Stopped;
        run.status.caller.clear();
        run.status.since = wall_seconds();
        write_status();
        return;
    }
    switch (decision.action) {
    case AfterExit::Restart:
        log_.line(number, "ended: " + exit_text(end) + ", starting again");
        start_node(run);
        return;
    case AfterExit::RunDoor:
        if (auto program = exit_door_program(board_, run, end.code)) {
            log_.line(number, "ended: " + exit_text(end) + ", for its exit-mode door");
            start_door(run, *program);
        } else {
            log_.line(number, "ended: " + exit_text(end) + ", which names no exit-mode door; starting again");
            start_node(run);
        }
        return;
    case AfterExit::RestartAfterPause:
        log_.line(number, "ended: " + exit_text(end) + ", a fault; starting again in " +
                              std::to_string(decision.pause.count() / 1000) + " s");
        // Sets just the deadline; poll_timeout() wakes run() for it, and run() starts the node.
        run.restart_at_ms = monotonic_ms() + decision.pause.count();
        run.status.state = NodeState::Paused;
        run.status.caller.clear();
        run.status.since = wall_seconds();
        write_status();
        return;
    case AfterExit::Stop: return;
    }
}

// SIGCHLD doesn't queue, so one signal can stand for several ended children, and the loop asks
// until waitpid() has no more. A pid that belongs to no run is collected and ignored.
void Supervisor::reap() {
    for (;;) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        for (NodeRun& run : runs_) {
            if (run.pid != pid) continue;
            NodeEnd end;
            end.signalled = WIFSIGNALED(status);
            end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
            ended(run, end);
        }
    }
}

// A second signal is ignored, so it can't push the deadline back. Nodes with a process are marked
// stopped later, by ended(); one waiting for a restart has nothing to reap and is marked here. A
// door is signalled as -pid, to reach the programs in its group too.
void Supervisor::begin_stop() {
    if (stopping_) return;
    stopping_ = true;
    log_.line(0, "stopping every node");
    kill_at_ms_ = monotonic_ms() + kStopGrace.count();
    for (NodeRun& run : runs_) {
        run.restart_at_ms = -1;
        if (run.pid > 0) ::kill(run.in_door ? -run.pid : run.pid, SIGTERM);
        else if (!run.stopped) {
            run.stopped = true;
            run.status.state = NodeState::Stopped;
        }
    }
    write_status();
}

void Supervisor::write_status() {
    std::vector<NodeStatus> nodes;
    for (const NodeRun& run : runs_) nodes.push_back(run.status);
    const std::string text = status_file_text(nodes);
    (void)platform::replace_file(status_file(board_),
                                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                 0640);
}

// Milliseconds to the nearest deadline, or -1 to wait without limit. With a restart at 5000, the
// kill at 3000 and the clock at 1000 it gives 2000; a deadline already passed gives 0.
int Supervisor::poll_timeout() const {
    std::int64_t next = -1;
    auto consider = [&next](std::int64_t at) {
        if (at >= 0 && (next < 0 || at < next)) next = at;
    };
    for (const NodeRun& run : runs_) consider(run.restart_at_ms);
    if (stopping_) consider(kill_at_ms_);
    if (next < 0) return -1;
    return static_cast<int>(std::max<std::int64_t>(0, next - monotonic_ms()));
}

int Supervisor::run() {
    if (!prepare()) return 1;
    log_.line(0, "board " + board_.folder.string() + ": " + std::to_string(runs_.size()) + " node(s)");
    for (NodeRun& run : runs_) start_node(run);
    for (;;) {
        bool busy = false;
        for (const NodeRun& run : runs_) busy = busy || run.pid > 0 || run.restart_at_ms >= 0;
        if (!busy) break;
        // Built anew each round, because restarts replace the pipes. The signalfd stays at index
        // 0, which the loop over the pipes skips.
        std::vector<pollfd> fds{{signals_, POLLIN, 0}};
        for (const NodeRun& run : runs_)
            if (run.output >= 0) fds.push_back({run.output, POLLIN, 0});
        int ready = ::poll(fds.data(), fds.size(), poll_timeout());
        if (ready < 0 && errno != EINTR) return 1;
        // Pipes are served before signals, while the descriptors in fds still belong to the same
        // runs: reaping may close a pipe and open another under the same number.
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            for (NodeRun& run : runs_)
                if (run.output == fds[i].fd) read_output(run);
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGCHLD) reap();
                else begin_stop();
            }
            reap();
        }
        const std::int64_t now = monotonic_ms();
        for (NodeRun& run : runs_)
            if (run.restart_at_ms >= 0 && now >= run.restart_at_ms && !stopping_) start_node(run);
        // The grace of 30 s is over, so what still runs is killed, once. The loop goes on until
        // reap() has collected these too.
        if (stopping_ && kill_at_ms_ >= 0 && now >= kill_at_ms_) {
            for (NodeRun& run : runs_)
                if (run.pid > 0) {
                    log_.line(run.node->node_number, "does not stop: killed");
                    ::kill(run.in_door ? -run.pid : run.pid, SIGKILL);
                }
            kill_at_ms_ = -1;
        }
    }
    log_.line(0, "every node has stopped");
    return 0;
}

}  // namespace

std::filesystem::path run_folder(const Board& board) { return board.folder / "run"; }
std::filesystem::path keys_fifo(const Board& board, int node_number) {
    return run_folder(board) / ("node" + std::to_string(node_number) + ".keys");
}
std::filesystem::path screen_file(const Board& board, int node_number) {
    return run_folder(board) / ("node" + std::to_string(node_number) + ".screen");
}
std::filesystem::path status_file(const Board& board) { return run_folder(board) / "status"; }
std::filesystem::path lock_file(const Board& board) { return run_folder(board) / "zqboard.lock"; }

int run_board(const Board& board, const SupervisorOptions& options) { return Supervisor(board, options).run(); }

}  // namespace zq::board
