/*
 * Takes a key typed by the caller through to a finished door run. The key becomes an index into
 * the parallel door arrays of the node's config, and that index carries through the level and
 * password checks to the program that is started. Opening writes the drop files first, then either
 * ends the node with an errorlevel, for a door flagged so, or runs the program as a child and
 * hands back its status. A refusal or a failed start gives 0, the same as a door that ended
 * normally.
 */
#include "doors/run_door.h"

#include "doors/drop_files.h"
#include "formats/user_record.h"
#include "io/caller_dialogue.h"
#include "io/caller_log.h"
#include "io/line_program.h"
#include "io/run_program.h"
#include "io/text_format.h"
#include "io/time_limit.h"
#include "node/busy_mark.h"
#include "node/console_text.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/text.h"
#include "users/user_file.h"

namespace zq::doors {
namespace {

constexpr std::size_t kPasswordLength = 10;

// Looks at the first character alone, so a key of any length such as "+NEWS" counts. run_door
// spares these keys the not-found message and the level-1 barrier.
bool logon_or_logoff_key(std::string_view key) { return !key.empty() && (key[0] == '+' || key[0] == '-'); }
bool menu_digit_key(std::string_view key) { return key.size() == 1 && key[0] >= '1' && key[0] <= '6'; }

// Compared in full whatever the first difference, so the time taken tells nothing.
bool same_password(std::string_view typed, std::string_view wanted) {
    std::string a = platform::upper_case(typed), b = platform::upper_case(wanted);
    // Unequal lengths set a bit that the later ORs cannot clear: "ABC" against "ABCD" fails
    // although the three compared characters agree.
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t at = 0; at < a.size() && at < b.size(); ++at)
        difference |= static_cast<unsigned char>(a[at]) ^ static_cast<unsigned char>(b[at]);
    return difference == 0;
}

int rate_bits_per_second(int rate_index) {
    constexpr std::array<int, 5> kRates{300, 1200, 2400, 4800, 9600};
    // The clamp keeps the index inside the table: 6 gives 9600, -1 gives 300.
    return kRates[static_cast<std::size_t>(std::clamp(rate_index, 0, 4))];
}

// The refusals before anything is written: level and password. True when the door may open.
bool admitted(Node& node, io::CallerDialogue& dialogue, int index) {
    const core::BbsConfig& config = node.config;
    if (config.door_min_level[static_cast<std::size_t>(index)] > node.call.caller_level) {
        dialogue.put_line("You're Access Level is too Low to Open that Door");
        dialogue.wait_for_enter();
        return false;
    }
    const std::string& password = config.door_password[static_cast<std::size_t>(index)];
    // Only the exact capitals "NONE" skip the prompt; this test does not fold case as
    // same_password does.
    if (password == "NONE") return true;
    // No echo, and never written to a log.
    std::string typed = dialogue.ask("Enter Door Password: ", kPasswordLength, io::Echo::None);
    if (same_password(typed, password)) return true;
    dialogue.put_line("Password Error");
    dialogue.wait_for_enter();
    return false;
}

int run_child(Node& node, const std::string& configured) {
    std::optional<std::string> program = io::resolve_program(node, configured);
    if (!program) {
        console::console_print(node, "Door Program " + configured + " Not Found\n");
        return 0;
    }
    std::vector<std::string> arguments = door_arguments(node, *program, io::check_time_limit(node));
    if (node.call.local_session) {
        int status = io::run_program(node, arguments);
        // A negative status must not get out: run_door returns this value, and -1 there means
        // kNoSuchDoor.
        return status < 0 ? 0 : status;
    }
    io::LineProgram door;
    door.arguments = std::move(arguments);
    door.mirror_output = true;
    io::LineProgramResult result = io::run_on_line(node, door);
    if (!result.started) {
        console::console_print(node, "Unable to Run " + configured + "\n");
        return 0;
    }
    return result.exit_status;
}

int open_door(Node& node, io::CallerDialogue& dialogue, int index) {
    const core::BbsConfig& config = node.config;
    const std::string& configured = config.door_program[static_cast<std::size_t>(index)];
    // Read before the console reset and the run, and put back after the child ends, so the
    // caller's setting survives whatever happens to the flag in between.
    const bool ansi = node.term.ansi_on;
    if (!write_drop_files(node, dialogue)) return 0;
    io::comlog_write(node, ' ', configured);
    console::console_reset(node);
    chat::BusyMark busy(node);

    if (config.door_exit_flag[static_cast<std::size_t>(index)]) {
        // Port 1, index 3 gives 104 and the node exits; port 4, index 34 gives 255, the last that
        // fits; index 35 gives 256 and runs as a child below.
        int errorlevel = door_errorlevel(config.modem_port, index);
        if (errorlevel <= kLargestExitStatus) {
            // The record is saved first because exit_for_door ends the node.
            users::update_user(node, false);
            core::exit_for_door(node, errorlevel);
        }
        // An exit status keeps only its low 8 bits: 256 would read as a normal end, and the next
        // run would take the call back from a stale drop file.
        io::comlog_write(node, ' ', io::format_text("Errorlevel %d Too High: Door Run as a Child", errorlevel));
    }
    int result = run_child(node, configured);
    node.term.ansi_on = ansi;
    return result;
}

}  // namespace

int door_errorlevel(int port, int index) {
    // Ports 5-8 reuse the groups of ports 1-4: port 2 and port 6 both give 141 for index 0.
    int group = port <= 4 ? port - 1 : port - 5;
    return 101 + 40 * group + index;
}

std::optional<int> find_door(Node& node, std::string_view key) {
    for (std::size_t index = 0; index < core::kDoorCount; ++index) {
        const std::string& door_key = node.config.door_key[index];
        if (!door_key.empty() && door_key == key) return static_cast<int>(index);
    }
    return std::nullopt;
}

std::vector<std::string> door_arguments(Node& node, const std::string& program, std::int64_t seconds_left) {
    return {program,
            std::to_string(node.call.caller_level),
            std::to_string(rate_bits_per_second(node.call.rate_index)),
            std::to_string(node.config.modem_port),
            std::to_string(seconds_left),
            node.term.ansi_on ? "Y" : "N",
            node.call.local_session ? "L" : "R",
            std::to_string(node.config.node_number),
            node.call.caller_name};
}

int run_door(Node& node, io::CallerDialogue& dialogue, std::string_view typed) {
    if (!dialogue.connected()) return 0;
    std::string key = platform::upper_case(typed);
    // A door that ended the node brings the call back as a resumed one; without this test a "+"
    // door in exit mode would open again after every restart.
    if (!key.empty() && key[0] == '+' && node.call.resumed_call) return 0;
    std::optional<int> index = find_door(node, key);
    if (!index) {
        if (!logon_or_logoff_key(key)) dialogue.put_line("Program Not Found.");
        return kNoSuchDoor;
    }
    // Tested after the lookup, so a level-1 caller who mistypes a key hears that it was not found,
    // not that doors are closed to them.
    if (node.call.caller_level <= 1 && !logon_or_logoff_key(key) && !menu_digit_key(key)) {
        dialogue.put_line("You Cannot Open a Door Yet");
        dialogue.wait_for_enter();
        return kDoorsNotYet;
    }
    if (!admitted(node, dialogue, *index)) return 0;
    return open_door(node, dialogue, *index);
}

}  // namespace zq::doors
