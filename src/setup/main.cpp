// zqbsetup: creates, edits and lists the board's configuration file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host_settings.h"
#include "platform/signals.h"
#include "setup/setup_program.h"
#include "setup/terminal_console.h"

int main(int argc, char** argv) {
    // SIGTERM ends the key wait (the session then stops without writing); a printer command
    // that exits early does not take the program with it.
    zq::platform::install_signal_handlers();
    const std::vector<std::string> args(argv, argv + argc);
    auto command = zq::setup::parse_command_line(args);
    if (!command) {
        std::fputs(command.error().text.c_str(), stdout);
        return command.error().exit_code;
    }
    std::error_code status;
    const auto host = zq::platform::HostSettings::from_environment(std::filesystem::current_path(status));
    auto files = zq::setup::open_setup_files(*command, host);
    if (!files) {
        std::fputs(files.error().text.c_str(), stdout);
        return files.error().exit_code;
    }
    zq::platform::SystemClock clock;
    zq::setup::SetupStop stop;
    {
        zq::setup::TerminalConsole console(host, clock);
        stop = zq::setup::run_setup_session(*command, *files, host, console);
        console.close();
    }
    if (!stop.text.empty()) std::fputs(stop.text.c_str(), stderr);
    return stop.exit_code;
}
