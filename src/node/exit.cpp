/*
 * Ends the program by putting the node's resources in order and then throwing ProgramExit. Most
 * shortcuts set RunState::exit_code and lead into exit_program; exit_for_door runs a shorter
 * sequence of its own and carries its code in the exception alone. Console text has to be printed
 * before console_shutdown, which hands the terminal back. The exception must be let through to the
 * top for the program to end.
 */
#include "node/exit.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "node/capture_log.h"
#include "node/com_port.h"
#include "node/communications_area.h"
#include "node/console_text.h"
#include "node/node.h"
#include "node/event_log.h"

namespace zq::core {

// Each step runs whatever happened to the ones before it: a failing line or a missing chat file
// must not keep the node's shared status from being cleared.
[[noreturn]] void exit_program(Node& node, std::string_view text) {
    io::close_capture_log(node);
    // The repack run at exit must find no section held by this node.
    node.mail.close();

    // The hang-up needs a port that is open with its old vector saved. After a SerialFailure the
    // whole block is skipped, so the modem is not spoken to.
    if (node.com.port_open && node.com.old_vector_saved && node.run.exit_code != ExitCode::SerialFailure) {
        console::console_print(node, "\nExit Request. Resetting Modem");
        serial::com_set_dtr(node, false);
        // "NONE" or a debug mode other than 0 suppresses just the modem command; DTR is still
        // dropped and the port closed.
        if (node.run.debug_mode == 0 && node.config.modem_on_hook_string != "NONE") {
            std::string command = node.config.modem_on_hook_string + '\r';
            serial::com_send_modem_string(node, command, 50, 200);
        }
        serial::com_close(node);
        serial::com_restore_vector(node);
    }

    // When the slot was taken elsewhere, the chat file and the shared status entry are not this
    // node's to remove.
    const bool owns_slot = !node.run.slot_taken_elsewhere;
    if (owns_slot && node.config.modem_port >= 1 && node.config.modem_port <= 8) {
        std::error_code ignored;
        // The file number is one below the port: port 1 removes CHAT0, port 8 CHAT7. The
        // error_code overload keeps a missing file from throwing.
        std::filesystem::remove(node.host.start_directory / ("CHAT" + std::to_string(node.config.modem_port - 1)),
                                ignored);
    }

    if (node.screen.cursor_column() != 0) console::console_print(node, "\n");
    console::console_print(node, text);
    console::console_print(node, "\n");

    if (owns_slot && node.comm_area && node.config.modem_port >= 1 && node.config.modem_port <= 8)
        node.comm_area->clear_node(node.config.modem_port);

    node.ems.release();
    // The screen buffer skips this sequence, but the transcript keeps it, so the terminal gets its
    // colours reset when console_shutdown writes the transcript out.
    console::console_print(node, "\x1b[0;37;40m");
    console::console_shutdown(node);
    log_event(node, std::string(text) + ", exit " + std::to_string(exit_status(node.run.exit_code)));
    throw ProgramExit{node.run.exit_code};
}

[[noreturn]] void exit_normal(Node& node) {
    console::console_clear_screen(node);
    node.run.exit_code = ExitCode::Normal;
    exit_program(node, "Normal Exit");
}

[[noreturn]] void exit_abnormal(Node& node, ExitCode code) {
    node.run.exit_code = code;
    char text[48];
    std::snprintf(text, sizeof text, "Abnormal Shutdown - Code %d", exit_status(code));
    exit_program(node, text);
}

[[noreturn]] void exit_auto(Node& node) {
    console::console_clear_screen(node);
    node.run.exit_code = ExitCode::AutoExit;
    exit_program(node, "Auto Exit Time Program Exit");
}

[[noreturn]] void exit_shutdown(Node& node) {
    node.run.exit_code = ExitCode::Shutdown;
    exit_program(node, "ALT-X Shutdown Request");
}

[[noreturn]] void exit_for_door(Node& node, int errorlevel) {
    io::close_capture_log(node);
    node.mail.close();
    if (node.screen.cursor_column() != 0) console::console_print(node, "\n");
    char text[40];
    std::snprintf(text, sizeof text, "Door Exit: Errorlevel %d\n", errorlevel);
    console::console_print(node, text);
    // Unlike exit_program, this neither drops DTR nor sends the on-hook command, and it leaves the
    // chat file and the shared status entry in place.
    if (node.com.port_open) {
        serial::com_close(node);
        serial::com_restore_vector(node);
    }
    node.ems.release();
    console::console_print(node, "\x1b[0;37;40m");
    console::console_shutdown(node);
    throw ProgramExit{static_cast<ExitCode>(errorlevel)};
}

[[noreturn]] void exit_fatal(Node& node, std::string_view message, ExitCode code) {
    // Clearing first also empties the transcript, so the message and the shutdown line after it
    // are what remains to be shown at exit.
    console::console_clear_screen(node);
    console::console_print(node, message);
    exit_abnormal(node, code);
}

}  // namespace zq::core
