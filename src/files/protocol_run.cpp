/*
 * Runs one transfer by the chosen protocol and returns its outcome. send_files and receive_file
 * are the entry points: each calls its inner function, send_with or receive_with, then settles the
 * line and restarts the listing. The inner functions open the status window through WindowScope
 * and branch first on protocol.external, then on protocol.letter. The built-in engines work
 * through an EngineRun, whose state carries the open file and the timing, while configured
 * programs go through run_external. Uploads by sealink, zmodem or an external program land in a
 * scratch folder and are then renamed onto the target; the other receivers write straight into the
 * descriptor they are given.
 */
#include "files/protocol_run.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "files/area_paths.h"
#include "io/caller_output.h"
#include "io/line_program.h"
#include "node/com_port.h"
#include "node/console_text.h"
#include "node/node.h"
#include "node/transfer_window.h"
#include "platform/text.h"
#include "transfer/ascii.h"
#include "transfer/node_link.h"
#include "transfer/sealink.h"
#include "transfer/status_display.h"
#include "transfer/transfer_context.h"
#include "transfer/xmodem.h"
#include "transfer/zmodem_receive.h"
#include "transfer/zmodem_send.h"

namespace zq::files {
namespace {

// How long the line has to stay silent before it counts as settled, and the longest settle_line
// goes on trying.
constexpr std::int64_t kQuietLineMs = 300;
constexpr std::int64_t kSettleLimitMs = 2000;

// What a peer sends after its session ("OO", cancel bytes, a stray CR) would otherwise be read as
// the caller's next answers: it is discarded until the line has been quiet for a moment.
void settle_line(Node& node) {
    // The limit is fixed once, before the loop, so a peer that keeps sending cannot hold the node
    // here: bytes every 200 ms would restart the 300 ms wait each time, but the loop still ends
    // after about 2000 ms.
    std::int64_t limit = node.clock.monotonic_ms() + kSettleLimitMs;
    for (;;) {
        serial::com_purge_input(node);
        int fd = serial::com_poll_fd(node);
        std::int64_t now = node.clock.monotonic_ms();
        // Tested after the purge, so input that has already arrived is discarded even on the pass
        // that gives up.
        if (fd < 0 || now >= limit || !serial::com_carrier(node)) return;
        pollfd watch{fd, POLLIN, 0};
        // A result of 0 means that nothing arrived in time, so the line is quiet. The wait is cut
        // to the limit: 1900 ms into the loop it lasts at most 100 ms, not 300.
        if (node.clock.wait(std::span(&watch, 1), std::min(limit, now + kQuietLineMs)) == 0) return;
    }
}

// The status window for the time a transfer runs.
class WindowScope {
public:
    // Fills in the window's fields before opening it, so that it does not start with the name,
    // errors or start time of the previous transfer.
    WindowScope(Node& node, const Protocol& protocol, bool upload, std::string_view name, std::size_t files)
        : node_(node) {
        console::TransferWindow& window = node.console.transfer;
        window.xfer_protocol = protocol.name;
        window.xfer_direction = upload ? 1 : 0;
        window.xfer_filename = std::string(name);
        // The field has 16 bits, so a larger count is held at 65535 instead of wrapping: 65537
        // files would otherwise show as 1.
        window.xfer_files_total = static_cast<std::uint16_t>(std::min<std::size_t>(files, 0xFFFF));
        window.xfer_file_index = 1;
        window.xfer_errors = 0;
        window.xfer_block = 0;
        window.xfer_start = node.clock.local_seconds();
        console::xfer_window_open(node.screen, window, attribute());
        node.console.transfer_running = true;
    }
    // Being a destructor, this closes the window and clears transfer_running on every return path
    // of send_with and receive_with, and before settle_line runs.
    ~WindowScope() {
        console::xfer_window_close(node_.screen, node_.console.transfer);
        node_.console.transfer_running = false;
    }
    // A copy would close the same window a second time when it was destroyed.
    WindowScope(const WindowScope&) = delete;
    WindowScope& operator=(const WindowScope&) = delete;

private:
    // Takes the upper byte of the configured colour word: 0x1F07 gives 0x1F.
    std::uint8_t attribute() const { return static_cast<std::uint8_t>(node_.config.local_status_colour >> 8); }
    Node& node_;
};

// One engine run: its state, the window's progress display and the context the engines take.
struct EngineRun {
    // The context is built from state and display, and members are constructed in the order of
    // their declaration, so both have to stay declared above context.
    explicit EngineRun(Node& node) : context(transfer::node_link(node), state, display) {}
    transfer::TransferState state;
    transfer::StatusDisplay display;
    transfer::TransferContext context;

    // Turns the state an engine leaves behind into an outcome. The files list stays empty here,
    // because each caller knows in its own way which files went through.
    TransferOutcome outcome(bool ok) const {
        TransferOutcome result;
        result.ok = ok;
        // A success that took less than a second is reported as 1. After a failure the measured
        // time is passed on as it is, and may be 0.
        result.seconds = ok ? std::max<std::uint32_t>(state.transfer_seconds, 1) : state.transfer_seconds;
        result.start_time = state.transfer_start_time;
        result.end_time = state.transfer_end_time;
        return result;
    }
};

// 'C' turns the CRC off, '1' sets 1K mode together with the CRC, and any other letter gets the CRC
// without 1K mode.
void set_xmodem_flags(transfer::TransferState& state, char letter) {
    state.crc_mode = letter != 'C';
    state.one_k_mode = letter == '1';
}

std::uint32_t connection_rate(Node& node) { return node.com.current_rate; }

// Runs a configured program on the line and judges it by its exit status alone. The files list is
// left to the caller.
TransferOutcome run_external(Node& node, io::CallerDialogue& dialogue, const Protocol& protocol, bool upload,
                             const std::string& file, std::string_view shown_name,
                             const std::filesystem::path& folder) {
    const core::BbsConfig& config = node.config;
    // Requires protocol.external to be zero or more, which both callers test first; a negative
    // value would turn into a huge index.
    std::size_t index = static_cast<std::size_t>(protocol.external);
    const std::string& command = upload ? config.protocol_upload_command[index] : config.protocol_download_command[index];
    std::vector<std::string> arguments = external_arguments(command, config.modem_port, connection_rate(node), file);
    console::TransferWindow& window = node.console.transfer;
    window.xfer_status = upload ? "Upload" : "Download";
    std::int64_t start = node.clock.local_seconds();
    console::console_clear_caller_area(node);
    console::console_print(node, "Shelling to " + protocol.name + "\n");
    dialogue.put_text(upload ? "Ready to receive " : "Ready to send ");
    dialogue.set_colour(io::kColourListing2);
    dialogue.put_line(std::string(shown_name));
    dialogue.set_colour(io::kColourFile);
    dialogue.put_line(upload ? "Begin your upload now" : "Begin your download now");
    // This joined text is for the console alone. The program gets the argument vector itself, so a
    // space in a file name does not split it. It has to be built before the vector is moved into
    // program below.
    std::string shown;
    for (const std::string& word : arguments) shown += (shown.empty() ? "" : " ") + word;
    console::console_print(node, "Command Line is: " + shown + "\n");

    io::LineProgram program;
    program.arguments = std::move(arguments);
    // An upload passes the bare file name and relies on this folder, so that the name leads into
    // the scratch folder. A download passes an empty folder.
    program.working_directory = folder;
    io::LineProgramResult run = io::run_on_line(node, program);
    std::int64_t end = node.clock.local_seconds();
    console::console_reset(node);

    TransferOutcome outcome;
    // A program that could not be started and one that ended with a status other than 0 are both
    // failures.
    outcome.ok = run.started && run.exit_status == 0;
    outcome.carrier_lost = run.carrier_lost;
    outcome.start_time = static_cast<std::uint32_t>(start);
    outcome.end_time = static_cast<std::uint32_t>(end);
    // Start and end are whole seconds, so a quick success may measure 0 and is raised to 1. A
    // failure reports 0.
    outcome.seconds = outcome.ok ? static_cast<std::uint32_t>(std::max<std::int64_t>(end - start, 1)) : 0;
    return outcome;
}

// A per-node scratch folder below the upload folder (a dot name, so no walk and no caller sees
// it): receivers that name files themselves write there, and only the expected file leaves it.
std::filesystem::path scratch_folder(Node& node, const std::filesystem::path& target) {
    char name[32];
    // Node 3 gets ".zq-receive03", so two nodes that receive at once do not share a folder.
    std::snprintf(name, sizeof name, ".zq-receive%02d", node.config.node_number);
    // The folder lies beside the target, so the later rename can stay within one file system; a
    // rename from one file system to another fails.
    std::filesystem::path folder = target.parent_path() / name;
    std::error_code error;
    // Clears what an interrupted earlier run may have left, since received_in could otherwise take
    // an old file for the new one.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directory(folder, error);
    return folder;
}

// The file a receiver stored in the scratch folder: the one of the expected name, else the only
// one there is.
std::optional<std::filesystem::path> received_in(const std::filesystem::path& folder, const std::string& name) {
    // For an expected GAME.ZIP, a stored "game.zip" is returned at once whatever else is there. A
    // lone "other.zip" is accepted in its place, but two files of other names give no result, as
    // nothing tells which one is meant.
    std::optional<std::filesystem::path> only;
    int files = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // is_regular_file follows a symbolic link and is true for a link to a regular file, so
        // links need a test of their own.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        if (platform::equal_ignoring_case(it->path().filename().string(), name)) return it->path();
        only = it->path();
        ++files;
    }
    if (files == 1) return only;
    return std::nullopt;
}

// Moves the received file onto the placeholder the caller created; false when nothing usable came.
bool take_received(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& target) {
    // Works by renaming, so the target name changes from the empty placeholder to the complete
    // file in one step.
    auto received = received_in(folder, name);
    std::error_code error;
    bool moved = false;
    // On failure file_size returns the largest possible value, which would pass the size test, so
    // error is checked after it.
    if (received && std::filesystem::file_size(*received, error) > 0 && !error) {
        std::filesystem::rename(*received, target, error);
        // Recorded before remove_all, which reuses the same error variable.
        moved = !error;
    }
    std::filesystem::remove_all(folder, error);
    return moved;
}

}  // namespace

// With port 1, rate 19200 and file A.ZIP, "prog -x" becomes prog, -x, 1, 19200, A.ZIP, while "prog
// %F" becomes prog, A.ZIP.
std::vector<std::string> external_arguments(std::string_view command, int port, std::uint32_t rate,
                                            const std::string& file) {
    std::vector<std::string> words;
    bool template_form = false;
    for (std::string& word : io::split_command_words(command)) {
        if (word == "%") {
            template_form = true;
            continue;
        }
        // A placeholder has to be a whole word: "-p%P" goes through unchanged and does not make
        // the command a template.
        if (word == "%P") word = std::to_string(port);
        else if (word == "%B") word = std::to_string(rate);
        else if (word == "%F") word = file;
        else {
            words.push_back(std::move(word));
            continue;
        }
        template_form = true;
        words.push_back(std::move(word));
    }
    // An empty command stays empty; otherwise the port number would end up as the program's name.
    if (!template_form && !words.empty()) {
        words.push_back(std::to_string(port));
        words.push_back(std::to_string(rate));
        words.push_back(file);
    }
    return words;
}

namespace {

// Collects the host paths and hands them to the external program or the engine. For a batch
// request the batch files are used and request.found is ignored.
TransferOutcome send_with(Node& node, io::CallerDialogue& dialogue, const Protocol& protocol,
                          const TransferRequest& request) {
    std::vector<std::filesystem::path> paths;
    if (request.batch) {
        for (const FoundFile& file : request.batch_files) paths.push_back(file.host_path);
    } else if (request.found) {
        paths.push_back(request.found->host_path);
    }
    // Returns a failed outcome before any window opens. It also ensures that batch_files.front()
    // below has an element.
    if (paths.empty()) return {};
    WindowScope window(node, protocol, false, request.batch ? request.batch_files.front().name : request.name,
                       paths.size());
    node.console.transfer.xfer_estimate = static_cast<std::int32_t>(request.batch_seconds);

    if (protocol.external >= 0) {
        // An external program takes a single file argument, so a batch is passed as the path of
        // its list file.
        std::string file = request.batch ? request.batch_list.string() : paths.front().string();
        TransferOutcome outcome = run_external(node, dialogue, protocol, false, file, request.name, {});
        // The exit status does not tell which files arrived, so a success lists them all and a
        // failure lists none.
        if (outcome.ok) outcome.files = paths;
        return outcome;
    }
    EngineRun run(node);
    switch (protocol.letter) {
        case 'S': {
            dialogue.put_line("To cancel type CTRL-D until download aborts");
            // The prompt has to go out before the engine starts to use the line for its own
            // blocks.
            io::flush_output(node);
            auto report = transfer::sealink_send_files(run.context, paths);
            TransferOutcome outcome = run.outcome(report.ok);
            // Set whatever report.ok says, so a batch that broke off still lists the files the
            // engine reports as sent.
            outcome.files = report.sent;
            return outcome;
        }
        case 'P': {
            io::flush_output(node);
            auto report = transfer::zmodem_send_files(run.context, paths);
            // Success also needs at least one sent file, so a session that moved nothing is not
            // reported as good.
            TransferOutcome outcome = run.outcome(report.all_sent() && !report.sent.empty());
            outcome.files = report.sent;
            return outcome;
        }
        default: break;
    }
    // The remaining engines read one open file through transfer_file. O_CLOEXEC keeps the
    // descriptor from leaking into a program started meanwhile.
    run.state.transfer_file = ::open(paths.front().c_str(), O_RDONLY | O_CLOEXEC);
    if (run.state.transfer_file < 0) return {};
    bool ok = false;
    if (protocol.letter == 'A') {
        io::flush_output(node);
        ok = transfer::ascii_send(run.context) == 0;
    } else {
        set_xmodem_flags(run.state, protocol.letter);
        dialogue.put_line("To cancel type CTRL-X until download aborts");
        io::flush_output(node);
        ok = transfer::xmodem_send(run.context, request.name) == 0;
    }
    // Asks the state again instead of keeping a copy of the descriptor, and skips a negative
    // value.
    if (run.state.transfer_file >= 0) ::close(run.state.transfer_file);
    TransferOutcome outcome = run.outcome(ok);
    if (ok) outcome.files = paths;
    return outcome;
}

// Takes over fd and closes it on either path: at once when the receiver stores files by name,
// after the engine when it writes through the descriptor.
TransferOutcome receive_with(Node& node, io::CallerDialogue& dialogue, const Protocol& protocol,
                             const std::filesystem::path& target, int fd, const std::string& name) {
    WindowScope window(node, protocol, true, name, 1);
    node.console.transfer.xfer_estimate = -1;
    TransferOutcome outcome;
    if (protocol.external >= 0 || protocol.letter == 'S' || protocol.letter == 'P') {
        ::close(fd);
        // The open descriptor is of no use on this path, because the finished file replaces the
        // placeholder by rename.
        std::filesystem::path folder = scratch_folder(node, target);
        if (protocol.external >= 0) {
            outcome = run_external(node, dialogue, protocol, true, name, name, folder);
        } else if (protocol.letter == 'S') {
            dialogue.put_line("To abort, hit CTRL-D until upload aborts");
            io::flush_output(node);
            EngineRun run(node);
            transfer::SealinkReceiveOptions options;
            options.folder = folder;
            options.name = name;
            auto first = transfer::sealink_receive(run.context, options);
            if (first.path) {
                // The sender ends its batch with an empty block 0.
                options.name.reset();
                (void)transfer::sealink_receive(run.context, options);
            }
            // Judged by the first call alone; the second one just consumes the end of the batch.
            outcome = run.outcome(first.path.has_value());
        } else {
            io::flush_output(node);
            EngineRun run(node);
            transfer::ZmodemReceiveOptions options;
            options.folder = folder;
            options.max_files = 1;
            auto report = transfer::zmodem_receive_files(run.context, options);
            outcome = run.outcome(report.ok && !report.received.empty());
        }
        // An engine may report success although no usable file can be moved into place, and that
        // counts as a failed upload.
        if (outcome.ok && !take_received(folder, name, target)) outcome.ok = false;
        // After a failed run take_received was not called, so the scratch folder is removed here.
        // If it was called and failed, this repeats its cleanup harmlessly.
        if (!outcome.ok) {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    } else {
        EngineRun run(node);
        run.state.transfer_file = fd;
        run.context.receive_path = target;
        bool ok = false;
        if (protocol.letter == 'A') {
            io::flush_output(node);
            ok = transfer::ascii_receive(run.context) == 0;
        } else {
            set_xmodem_flags(run.state, protocol.letter);
            dialogue.put_line("To abort, hit CTRL-X until upload aborts");
            io::flush_output(node);
            ok = transfer::xmodem_receive(run.context, name) == 0;
        }
        if (run.state.transfer_file >= 0) ::close(run.state.transfer_file);
        outcome = run.outcome(ok);
    }
    std::error_code error;
    // An empty target counts as a failure even if the engine reported success.
    if (outcome.ok && std::filesystem::file_size(target, error) == 0) outcome.ok = false;
    // The list holds the target path, not the name the sender used. A failure reports 0 seconds,
    // even if the engine measured some.
    if (outcome.ok) outcome.files.push_back(target);
    else outcome.seconds = 0;
    return outcome;
}

}  // namespace

// By the time settle_line runs, send_with has returned and its window is closed. The line is
// settled after failures too, since an aborted session can leave cancel bytes behind.
TransferOutcome send_files(Node& node, io::CallerDialogue& dialogue, const Protocol& protocol,
                           const TransferRequest& request) {
    TransferOutcome outcome = send_with(node, dialogue, protocol, request);
    settle_line(node);
    dialogue.start_listing();
    return outcome;
}

// Follows the order of send_files. The caller must not use or close fd after this call.
TransferOutcome receive_file(Node& node, io::CallerDialogue& dialogue, const Protocol& protocol,
                             const std::filesystem::path& target, int fd, const std::string& name) {
    TransferOutcome outcome = receive_with(node, dialogue, protocol, target, fd, name);
    settle_line(node);
    dialogue.start_listing();
    return outcome;
}

}  // namespace zq::files
