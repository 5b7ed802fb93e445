#pragma once
// Files to and from the remote system in terminal mode (PgUp, PgDn): the system's own protocols
// in reversed roles, or a configured external one. The transfer window shows their progress; what
// they would tell a caller is shown to the sysop instead.
#include <filesystem>

#include "terminal/terminal_session.h"

namespace zq::terminal {

enum class Direction { Receive, Send };

// The protocol box; the chosen letter, or 'Q' when none was.
char protocol_select(TerminalSession& session, Direction direction);
void terminal_get_file(TerminalSession& session);
void terminal_send_file(TerminalSession& session);
// Sends a text file as typed lines: no line feeds, an empty line as two blanks and CR.
void terminal_ascii_send(TerminalSession& session, const std::filesystem::path& path);

}  // namespace zq::terminal
