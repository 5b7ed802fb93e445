#include "io/sysop_shell.h"

#include <cctype>
#include <string>

#include "io/caller_output.h"
#include "io/console_input.h"
#include "io/run_program.h"
#include "io/terminal_status.h"
#include "io/text_format.h"
#include "node/com_port.h"
#include "node/console_text.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::io {

namespace {

constexpr std::string_view kHitKey = "Hit a Key...";
constexpr std::size_t kPasswordLength = 14;

// Compares without stopping at the first difference, so the time taken tells nothing.
bool same_password(std::string_view typed, std::string_view expected) {
    unsigned difference = typed.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < typed.size(); ++i)
        difference |= static_cast<unsigned char>(typed[i]) ^
                      static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
    return difference == 0;
}

bool caller_on_line(Node& node) { return caller_connected(node) && !node.call.local_session; }

}  // namespace

void sysop_shell(Node& node, std::string_view program, const TerminalModeStatus* terminal) {
    bool terminal_mode = terminal != nullptr;
    flush_output(node);
    console::console_clear_screen(node);
    node.screen.set_cursor(0, 0);
    console::console_print(node, "Enter Password: ");
    // Read without echo: the sysop's password is not shown to anyone looking at the screen.
    std::string typed = platform::upper_case(read_console_line(node, kPasswordLength, false));
    if (!same_password(typed, platform::upper_case(node.config.shell_password))) {
        console::console_print(node, "Password Error\n");
        return;
    }

    std::string shown(program.substr(0, 80));
    console::console_print(node, format_text("Invoking %s\n%s\n", shown.c_str(), std::string(kHitKey).c_str()));
    bool on_line = caller_on_line(node);
    if (on_line && !terminal_mode) {
        put_line(node, "The Sysop is Shelling out of the BBS...  Please Wait.");
        flush_output(node);
    }
    node.clock.sleep_ms(1000);
    if (!on_line && !terminal_mode && node.config.modem_off_hook_string != "NONE" &&
        !node.config.modem_off_hook_string.empty())
        serial::com_send_modem_string(node, node.config.modem_off_hook_string, 60, 200);

    console::console_clear_screen(node);
    if (run_command_line(node, program) == -1) {
        console::console_print(node, format_text("Can't Run %s!\n%s", shown.c_str(), std::string(kHitKey).c_str()));
        wait_console_key(node);
    }

    if (terminal_mode) {
        terminal_status_line(node, *terminal);
        return;
    }
    if (!on_line) {
        if (node.config.modem_on_hook_string != "NONE" && !node.config.modem_on_hook_string.empty())
            serial::com_send_modem_string(node, node.config.modem_on_hook_string, 60, 200);
    } else {
        node.clock.sleep_ms(1000);
        put_line(node, "The Sysop has Returned to the BBS.");
        flush_output(node);
        node.clock.sleep_ms(1000);
    }
}

}  // namespace zq::io
