#include "core/startup.h"

#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "bulletins/call_stats.h"
#include "node/com_port.h"
#include "node/communications_area.h"
#include "node/config_loader.h"
#include "node/console_device.h"
#include "node/console_text.h"
#include "node/exit.h"
#include "node/node.h"
#include "node/system_services.h"
#include "platform/liveness_lock.h"
#include "platform/text.h"
#include "serial/line_setting.h"
#include "serial/zqcomm.h"
#include "serial/zqcomm_line.h"

namespace zq::core {

namespace {

// A word's leading decimal digits, saturated so a long string of digits cannot overflow.
std::uint32_t leading_number(const std::string& word) {
    std::uint32_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) value = 0xFFFF;
    }
    return value;
}

// Asking the drive for its free space is how a missing or unready drive shows up at start-up.
void touch_drive(Node& node, const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return;
    struct statvfs ignored{};
    (void)::statvfs(node.host.drive_folder(path[0]).c_str(), &ignored);
}

constexpr const char* kNodeLockName = "NODES.LCK";

// Two nodes on one port would share a slot of the communications area, its CHAT file and the
// line; two with one node number their drop files and logs. The second one to start stops here,
// before it touches any of them. A file system without locks only loses the check.
void claim_slot_and_node_number(Node& node, chat::CommunicationsArea* area) {
    const int port = node.config.modem_port;
    std::string object = area != nullptr ? area->object_path() : std::string();
    if (!object.empty() && port >= 1 && port <= chat::CommunicationsArea::kSlots) {
        auto slot = platform::claim_liveness(object, chat::CommunicationsArea::liveness_byte(port));
        if (slot) {
            node.run.slot_lock = std::move(*slot);
        } else if (slot.error() == EAGAIN) {
            node.run.slot_taken_elsewhere = true;
            char text[80];
            std::snprintf(text, sizeof text, "Com Port Number %d Already in Use by Another Node - Abort", port);
            exit_fatal(node, text, ExitCode::PortTooHigh);
        }
    }
    auto number = platform::claim_liveness(node.paths.to_host(node.config.bbs_path, kNodeLockName),
                                           node.config.node_number);
    if (number) {
        node.run.node_number_lock = std::move(*number);
    } else if (number.error() == EAGAIN) {
        char text[80];
        std::snprintf(text, sizeof text, "BBS System Number %d Already in Use by Another Node - Abort",
                      node.config.node_number);
        exit_fatal(node, text, ExitCode::ConfigurationEnded);
    }
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.size() >= 2) line.config_file_name = args[1];
    if (args.size() < 3) return line;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string word = platform::upper_case(args[i]);
        if (word == "DEBUG") ++line.debug_mode;
        if (word == "DETAILS") line.show_echo_lines = true;
        if (word == "LOCAL") {
            line.command_line_rate = 9999;
            line.local_mode = true;
        }
        if (std::uint32_t rate = leading_number(word); rate != 0)
            line.command_line_rate = static_cast<std::uint16_t>(rate);
    }
    if (line.debug_mode) line.command_line_rate = 0;
    return line;
}

void start_node(Node& node, const std::vector<std::string>& args) {
    node.run.multitasker = Multitasker::None;
    node.run.start_directory = node.host.start_directory.string().substr(0, 79);
    node.screen.set_cursor(0, 0);

    CommandLine line = parse_command_line(args);
    node.run.config_file_name = line.config_file_name;
    node.run.debug_mode = line.debug_mode;
    node.run.show_echo_lines = line.show_echo_lines;
    node.run.command_line_rate = line.command_line_rate;
    node.run.local_mode = line.local_mode;
    node.run.direct_video = false;
    node.run.video_segment = console::video_segment_for_mode(console::video_mode(node));

    LoadOptions options;
    options.command_line_rate = node.run.command_line_rate;
    options.multitasker_present = console::multitasker_detect(node);
    auto loaded = load_configuration(node.paths.to_host(line.config_file_name), line.config_file_name, options,
                                     &node.screen);
    if (!loaded) exit_fatal(node, loaded.error().message, loaded.error().exit_code);
    node.config = std::move(*loaded);
    if (node.config.message_buffer_size != 0) node.message_buffer.allocate(node.config.message_buffer_size);
    node.stats = {};
    bulletins::read_stats(node);
    node.run.direct_video = node.config.screen_write_type == 'S' || node.config.screen_write_type == 'O';
    node.run.check_snow = node.config.check_snow;
    node.console.sysop_available = node.config.sysop_in_default;
    node.console.printer_on = node.config.printer_on_default;
    node.console.logging_on = node.config.log_file_on_default;

    // The sysop (and ZQBBS_SCREEN) sees the load banner while start-up goes on.
    console::console_refresh(node);
    auto presence = serial::zqcomm_presence(node.host.zqcomm);
    node.run.zqcomm_kind = presence.kind();
    if (presence.present()) {
        console::console_print(node, "Initializing ZQCOMM\n");
        console::console_print(node, "ZQCOMM Initialized\n");
    }
    if (node.config.use_resident_driver && node.run.zqcomm_kind == 0)
        exit_fatal(node, "\n\n\n\nAbort - ZQCOMM Not Loaded.  Please Load and Try Again.", ExitCode::ZqcommNotLoaded);
    if (node.config.use_resident_driver && !serial::zqcomm_serves_port(node.run.zqcomm_kind, node.config.modem_port))
        exit_fatal(node, "Com Port Number Specified is Too High - Abort", ExitCode::PortTooHigh);

    for (const auto& path : node.config.download_path) touch_drive(node, path);
    touch_drive(node, node.config.upload_path);

    node.run.local_session = node.run.command_line_rate == 9999;
    node.call.local_session = node.run.local_session;
    bulletins::read_stats(node);

    // The communications area is machine-local shared memory named after the board's directory.
    std::string board = node.paths.to_host(node.config.bbs_path).string();
    auto area = chat::CommunicationsArea::open_shared(board, node.host.shm_name);
    if (!area) area = chat::CommunicationsArea::open_private();
    claim_slot_and_node_number(node, area.get());
    node.comm_area = std::move(area);
    if (presence.present() && node.comm_area && node.comm_area->has_signature()) {
        char text[96];
        std::snprintf(text, sizeof text, "Communications Area: %s\n", node.comm_area->name().c_str());
        console::console_print(node, text);
    }

    // The line behind the port: a telnet or raw listener with its modem, a tty, an inherited
    // descriptor, or none. Debug mode has no line at all.
    if (node.run.debug_mode == 0) {
        const std::string& setting = node.host.com[node.config.modem_port];
        // Through the resident line daemon, the line is the daemon's and outlives this node.
        auto line = node.config.use_resident_driver ? serial::open_zqcomm_line(node.host.zqcomm, node.config.modem_port)
                                                    : serial::make_line_device(setting, node.clock);
        if (!line) {
            char text[64];
            std::snprintf(text, sizeof text, "ZQBBS_COM%d: ", node.config.modem_port);
            exit_fatal(node, text + line.error() + "\n", ExitCode::SerialFailure);
        }
        serial::com_install_line(node, std::move(*line));
    }
    serial::com_open(node, node.config.max_baud_rate, 'N', 8, 1);
    serial::com_enable(node);
    node.run.port_opened = node.com.port_open;
}

}  // namespace zq::core
