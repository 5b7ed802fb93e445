#pragma once
// The phone book dialogues of terminal mode: the dialing directory with its keys, the entry
// editor, manual dialing, redial, and the boxes for the terminal and modem parameters.
#include <cstdint>
#include <string_view>

#include "terminal/terminal_session.h"

namespace zq::terminal {

// The directory of the current page and its keys (D dial, E edit, M manual, PgUp/PgDn, ESC).
void dialing_directory(TerminalSession& session);
// Edits entry index (0-29) of the current page and writes the page back.
void phone_entry_edit(TerminalSession& session, int index);
// The terminal parameters box, "Change Parameters:" or "Enter New Parameters:"; writes the header.
void terminal_parameters(TerminalSession& session, bool changing);
// ALT-A: rate, parity, data and stop bits for the line.
void modem_parameters(TerminalSession& session);
// ALT-R: dials the current entry until carrier comes or a key is pressed.
void redial(TerminalSession& session);
// Sends the dial string: prefix, number, suffix and CR.
void send_dial_string(TerminalSession& session, std::string_view number);

}  // namespace zq::terminal
