#include "io/sysop_shell.h"

#include <cctype>
#include <optional>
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

bool modem_string_set(std::string_view text) { return !text.empty() && text != "NONE"; }

std::string shell_quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The configured program's first word found as a program (a DOS name through the drive folders),
// the rest of the line left to the shell as the sysop wrote it; nullopt when it cannot be run.
std::optional<std::string> runnable_command_line(Node& node, std::string_view command_line) {
    std::size_t start = command_line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    command_line.remove_prefix(start);
    std::size_t end = command_line.find(' ');
    auto program = resolve_program(node, command_line.substr(0, end));
    if (!program) return std::nullopt;
    return shell_quoted(*program) + std::string(end == std::string_view::npos ? "" : command_line.substr(end));
}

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
    // Off hook, so that no call arrives while the sysop is away.
    if (!on_line && !terminal_mode && modem_string_set(node.config.modem_off_hook_string))
        serial::com_send_modem_string(node, node.config.modem_off_hook_string + '\r', 60, 200);

    console::console_clear_screen(node);
    auto command = runnable_command_line(node, program);
    if (!command || run_command_line(node, *command) == -1) {
        console::console_print(node, format_text("Can't Run %s!\n%s", shown.c_str(), std::string(kHitKey).c_str()));
        wait_console_key(node);
    }

    if (terminal_mode) {
        terminal_status_line(node, *terminal);
        return;
    }
    if (on_line) {
        node.clock.sleep_ms(1000);
        put_line(node, "The Sysop has Returned to the BBS.");
        flush_output(node);
        node.clock.sleep_ms(1000);
    }
}

}  // namespace zq::io
