/*
 * Hands the console over to the external repacker and brings the node back afterwards. run_repack
 * takes an idle phone off hook, finds the program, builds its arguments and runs it as a child
 * between console_suspend and console_resume. Success and failure meet again at the end, where the
 * working directory is restored and an idle modem is reset.
 */
#include "core/repack.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/child_process.h"
#include "core/modem_control.h"
#include "io/run_program.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::core {

std::vector<std::string> repack_arguments(const std::string& config_file_name, char option, long purge_level) {
    std::vector<std::string> args{config_file_name, std::string("-") + option};
    // A level of 30 adds "-P30"; zero or a negative level adds nothing.
    if (purge_level > 0) args.push_back("-P" + std::to_string(purge_level));
    return args;
}

std::optional<std::string> find_repacker(const std::string& start_directory) {
    static constexpr const char* kNames[] = {"zqrepack", "ZQREPACK"};
    auto runnable = [](const std::filesystem::path& p) {
        std::error_code ec;
        // Directories can carry the execute bit too, so the file type is checked first. The error
        // code makes a missing path count as false instead of throwing.
        return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
    };
    for (const char* name : kNames)
        if (auto p = std::filesystem::path(start_directory) / name; runnable(p)) return p.string();
    for (const char* name : kNames)
        if (auto found = io::find_on_path(name)) return found;
    return std::nullopt;
}

void run_repack(Node& node) {
    console::console_clear_screen(node);
    console::console_print(node, "\rInvoking ZQREPACK\n");
    std::error_code ec;
    auto directory = std::filesystem::current_path(ec);

    bool connected = node.call.connected();
    // With a caller connected no modem string is sent, since the line is in use.
    if (!connected && !modem_string_disabled(node.config.modem_off_hook_string))
        serial::com_send_modem_string(node, node.config.modem_off_hook_string + '\r', 60, 200);

    console::console_clear_screen(node);
    std::string failure;
    auto program = find_repacker(node.run.start_directory);
    if (!program) {
        failure = "zqrepack: not found in the start directory or on PATH";
    } else {
        std::vector<std::string> argv{*program};
        for (auto& a : repack_arguments(node.config.config_file_name.empty() ? node.run.config_file_name
                                                                              : node.config.config_file_name,
                                        node.config.repack_option, node.config.repack_purge_level))
            argv.push_back(std::move(a));
        console::console_suspend(node);
        auto status = run_child(node, argv);
        console::console_resume(node);
        // Only a failure to run the child is reported; a result it returns is not examined.
        if (!status) failure = *program + ": " + std::strerror(status.error());
    }
    if (!failure.empty()) {
        console::console_print(node, "Can't Run ZQREPACK!\n" + failure + "\n");
        console::console_print(node, "Hit a Key...");
        wait_for_console_key(node);
    }

    // Skipped if the directory could not be read at the start, as there is then nothing to return
    // to.
    if (!ec) std::filesystem::current_path(directory, ec);
    // The line was busied for the repack: on hook again and initialised for callers.
    if (!node.call.connected()) reset_modem(node);
    node.console.redraw_status = true;
}

}  // namespace zq::core
