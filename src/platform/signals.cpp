#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace zq::platform {

namespace {
// Signal handlers can reach nothing else: these are the process's only signal state.
int wake_pipe[2] = {-1, -1};
std::atomic<bool> shutdown_flag{false};

extern "C" void on_terminate(int) {
    shutdown_flag.store(true);
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
        (void)ignored;
    }
}
}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction action{};
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    // The sysop's terminal going away ends the node the same orderly way.
    ::sigaction(SIGHUP, &action, nullptr);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

int signal_wake_fd() { return wake_pipe[0]; }

void drain_signal_wake() {
    if (wake_pipe[0] < 0) return;
    char junk[64];
    while (::read(wake_pipe[0], junk, sizeof junk) > 0) {
    }
}

bool shutdown_signalled() { return shutdown_flag.load(); }

void reset_signals_for_child() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
}

}  // namespace zq::platform
