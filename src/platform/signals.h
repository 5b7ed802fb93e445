#pragma once
// Signals as the node sees them: SIGTERM (and SIGHUP, the sysop's terminal gone) asks for a
// shutdown; SIGINT and SIGQUIT are ignored (a node is stopped by its sysop, not by a stray key);
// SIGPIPE never kills a write to a gone caller.
// A signal wakes every Clock::wait through a self-pipe, so no wait can sleep through it.
namespace zq::platform {

void install_signal_handlers();
// The read end of the self-pipe (or -1 before installation); SystemClock::wait polls it.
int signal_wake_fd();
// Empties the self-pipe after a wake-up.
void drain_signal_wake();
// True once SIGTERM arrived (it stays true).
bool shutdown_signalled();
// Puts the default dispositions back, for a child between fork and exec.
void reset_signals_for_child();

}  // namespace zq::platform
