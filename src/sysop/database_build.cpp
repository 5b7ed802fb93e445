/*
 * Runs outside programs from the sysop menu, either the database builder or a command the sysop
 * types, and decides afterwards whether the directory mismatch may be cleared. The builder is
 * judged by its exit status, the typed command by whether it left a newer FILES1.BBS behind. Both
 * paths take the serial line back once the program is done, because a child may have used it.
 */
#include "sysop/database_build.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/line_program.h"
#include "io/run_program.h"
#include "io/text_format.h"
#include "node/com_port.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::sysop {
namespace {

constexpr std::size_t kMaxDeviceName = 10;
constexpr std::size_t kMaxCommand = 80;

// The program in the board's path as DOS named it, else beside the node, else on PATH.
std::optional<std::string> fileindx_program(Node& node) {
    if (auto configured = io::resolve_program(node, node.config.bbs_path + "FILEINDX")) return configured;
    std::error_code error;
    std::filesystem::path local = std::filesystem::current_path(error) / "fileindx";
    // If the current directory cannot be read, the path is meaningless, so the error is tested
    // before the file is. The file must also be executable, or the search goes on to PATH.
    if (!error && ::access(local.c_str(), X_OK) == 0) return local.string();
    return io::find_on_path("fileindx");
}

// A file that is missing or cannot be examined has exists false, so its time is not to be
// compared.
struct DatabaseStamp {
    bool exists = false;
    std::filesystem::file_time_type changed{};
};

DatabaseStamp database_stamp(Node& node) {
    std::error_code error;
    auto changed = std::filesystem::last_write_time(node.paths.to_host(node.config.bbs_path, "FILES1.BBS"), error);
    return error ? DatabaseStamp{} : DatabaseStamp{true, changed};
}

void take_line_back(Node& node) {
    // In debug mode the port is left alone.
    if (node.run.debug_mode == 0) serial::com_reinstall(node);
}

}  // namespace

// Takes off blanks, then one colon, then one digit. So "com2:" becomes "COM2:", "COM2" and at last
// "COM", which is the caller's line. "COM12" loses just the 2, and the 1 that remains makes it
// Console. An empty answer is Console too.
DeviceOutput device_output(std::string_view typed) {
    std::string name = platform::upper_case(platform::trim_blanks(typed));
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    for (char c : name) {
        if (c < 'A' || c > 'Z') return DeviceOutput::Console;
    }
    if (name == "COM") return DeviceOutput::CallerLine;
    if (name == "NUL") return DeviceOutput::Discarded;
    return DeviceOutput::Console;
}

void build_file_database(Node& node, io::CallerDialogue& dialogue) {
    dialogue.put_line("Enter DOS Device NAME to revector any I/O to (COM ,GATE, etc), or");
    std::string device =
        dialogue.ask("Depress Enter to run without remote program output ", kMaxDeviceName, io::Echo::Text);
    auto program = fileindx_program(node);
    if (!program) {
        dialogue.put_line("Can't Run FILEINDX!");
        return;
    }
    std::vector<std::string> arguments{*program, node.config.config_file_name};
    // Stays at -1 when a program on the line could not be started, so the mismatch is kept and the
    // code is reported.
    int status = -1;
    switch (device_output(device)) {
    case DeviceOutput::CallerLine: {
        io::LineProgram line_program;
        line_program.arguments = arguments;
        line_program.mirror_output = true;
        io::LineProgramResult result = io::run_on_line(node, line_program);
        status = result.started ? result.exit_status : -1;
        break;
    }
    case DeviceOutput::Discarded:
        status = io::run_program(node, arguments, io::ChildOutput::Discarded);
        break;
    case DeviceOutput::Console:
        status = io::run_program(node, arguments);
        break;
    }
    take_line_back(node);
    // A build that failed leaves the databases as wrong as they were.
    if (status == 0)
        node.session.directory_mismatch = false;
    else
        dialogue.put_line(io::format_text("FILEINDX Ended with Code %d", status));
}

void execute_command(Node& node, io::CallerDialogue& dialogue) {
    bool mismatch = node.session.directory_mismatch;
    // The time has to be taken before the command runs, and is needed only when there is a
    // mismatch to clear.
    DatabaseStamp before = mismatch ? database_stamp(node) : DatabaseStamp{};
    std::string command = dialogue.ask("Enter Dos Command: ", kMaxCommand, io::Echo::Text);
    if (!command.empty()) (void)io::run_command_line(node, command);
    take_line_back(node);
    DatabaseStamp after = database_stamp(node);
    // The file must have existed both before and after, with a strictly later time. A command that
    // leaves it untouched, or creates it for the first time, does not clear the mismatch.
    if (mismatch && before.exists && after.exists && after.changed > before.changed)
        node.session.directory_mismatch = false;
}

}  // namespace zq::sysop
