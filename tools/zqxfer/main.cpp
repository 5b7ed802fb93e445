// zqxfer: runs the board's transfer engines on standard input and output, the way command-line
// transfer programs do, so they can be tried against other peers and used by a sysop.
//
//   zqxfer send    -x|-c|-k FILE        Xmodem (checksum or CRC as the receiver asks), 1K-Xmodem
//   zqxfer receive -x|-c|-k FILE        Xmodem checksum, CRC, 1K; FILE must not exist yet
//   zqxfer send    -z FILE...           Zmodem batch
//   zqxfer receive -z [-r] [-8] DIR     Zmodem into DIR; -r lets a sender resume a partial file
//   zqxfer send    -s FILE...           SeaLink batch
//   zqxfer receive -s [-8] DIR          SeaLink batch into DIR
// A received file is stored under the sender's name made safe (no path, no leading "." or "-"),
// or with -8 under the DOS 8.3 form of it, as the board stores uploads.
//   zqxfer send    -a FILE              the text as it stands, then CTRL-Z
//   zqxfer receive -a FILE              text up to CTRL-Z (CTRL-C aborts), stored in 128-byte slots
// Options: -v traces events on standard error, -w SECONDS sets the wait for a transfer to start.
// Exit status 0 on success, 1 when a transfer failed or a batch brought no file, 2 for a usage error.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "node/transfer_window.h"
#include "platform/clock.h"
#include "platform/screen_buffer.h"
#include "platform/signals.h"
#include "transfer/ascii.h"
#include "transfer/device_line.h"
#include "transfer/sealink.h"
#include "transfer/status_display.h"
#include "transfer/stdio_line.h"
#include "transfer/transfer_context.h"
#include "transfer/xmodem.h"
#include "transfer/zmodem_receive.h"
#include "transfer/zmodem_send.h"

namespace {

struct Arguments {
    bool send = false;
    char protocol = 0;  // a, x, c, k, s or z
    bool verbose = false;
    bool resume = false;
    bool dos_names = false;
    int wait_seconds = -1;
    std::vector<std::string> paths;
};

int usage() {
    std::fputs("usage: zqxfer send -a|-x|-c|-k FILE | send -s|-z FILE... | receive -a|-x|-c|-k FILE\n"
               "       zqxfer receive -z [-r] [-8] DIR | receive -s [-8] DIR\n"
               "       options: -v (trace on standard error), -w SECONDS (start wait)\n",
               stderr);
    return 2;
}

bool parse(int argc, char** argv, Arguments& arguments) {
    if (argc < 2) return false;
    std::string_view verb = argv[1];
    if (verb == "send") arguments.send = true;
    else if (verb != "receive") return false;
    for (int i = 2; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "-a" || word == "-x" || word == "-c" || word == "-k" || word == "-s" || word == "-z") {
            if (arguments.protocol != 0) return false;
            arguments.protocol = word[1];
        } else if (word == "-v") {
            arguments.verbose = true;
        } else if (word == "-r") {
            arguments.resume = true;
        } else if (word == "-8") {
            arguments.dos_names = true;
        } else if (word == "-w" && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > 3600) return false;
            arguments.wait_seconds = static_cast<int>(value);
        } else if (!word.empty() && word[0] == '-' && word != "-") {
            return false;
        } else {
            arguments.paths.emplace_back(word);
        }
    }
    if (arguments.protocol == 0 || arguments.paths.empty()) return false;
    bool batch = arguments.protocol == 'z' || arguments.protocol == 's';
    if (!batch && arguments.paths.size() != 1) return false;
    if (batch && !arguments.send && arguments.paths.size() != 1) return false;
    return true;
}

int run_xmodem(zq::transfer::TransferContext& context, const Arguments& arguments) {
    const std::string& path = arguments.paths.front();
    auto& state = context.state;
    state.one_k_mode = arguments.protocol == 'k';
    state.crc_mode = arguments.protocol != 'x';
    if (arguments.send) {
        state.transfer_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (state.transfer_file < 0) {
            std::fprintf(stderr, "zqxfer: cannot open %s\n", path.c_str());
            return 1;
        }
        return zq::transfer::xmodem_send(context, path) == 0 ? 0 : 1;
    }
    // A received file never replaces one that is there already.
    state.transfer_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (state.transfer_file < 0) {
        std::fprintf(stderr, "zqxfer: cannot create %s\n", path.c_str());
        return 1;
    }
    context.receive_path = path;
    return zq::transfer::xmodem_receive(context, path) == 0 ? 0 : 1;
}

int run_ascii(zq::transfer::TransferContext& context, const Arguments& arguments) {
    const std::string& path = arguments.paths.front();
    auto& state = context.state;
    if (arguments.send) {
        state.transfer_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (state.transfer_file < 0) {
            std::fprintf(stderr, "zqxfer: cannot open %s\n", path.c_str());
            return 1;
        }
        zq::transfer::AsciiSendOptions options;
        options.end_with_ctrl_z = true;
        return zq::transfer::ascii_send(context, options) == 0 ? 0 : 1;
    }
    state.transfer_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (state.transfer_file < 0) {
        std::fprintf(stderr, "zqxfer: cannot create %s\n", path.c_str());
        return 1;
    }
    context.receive_path = path;
    return zq::transfer::ascii_receive(context) == 0 ? 0 : 1;
}

zq::transfer::ReceivedNames received_names(const Arguments& arguments) {
    return arguments.dos_names ? zq::transfer::ReceivedNames::Dos83 : zq::transfer::ReceivedNames::AsSent;
}

// A batch that ended properly with no file in it is still no transfer.
int nothing_received(std::size_t skipped) {
    if (skipped > 0) std::fprintf(stderr, "zqxfer: nothing received: all %zu offered files skipped\n", skipped);
    else std::fputs("zqxfer: nothing received\n", stderr);
    return 1;
}

int run_sealink(zq::transfer::TransferContext& context, const Arguments& arguments) {
    if (arguments.send) {
        std::vector<std::filesystem::path> files(arguments.paths.begin(), arguments.paths.end());
        return zq::transfer::sealink_send_files(context, files).ok ? 0 : 1;
    }
    zq::transfer::SealinkReceiveOptions options;
    options.folder = arguments.paths.front();
    options.names = received_names(arguments);
    for (int files = 0;; ++files) {
        auto received = zq::transfer::sealink_receive(context, options);
        if (received.end_of_batch) return files > 0 ? 0 : nothing_received(0);
        if (!received.path) return 1;
    }
}

int run_zmodem(zq::transfer::TransferContext& context, const Arguments& arguments) {
    if (arguments.send) {
        std::vector<std::filesystem::path> files(arguments.paths.begin(), arguments.paths.end());
        zq::transfer::ZmodemSendOptions options;
        options.lower_case_names = false;
        auto report = zq::transfer::zmodem_send_files(context, files, options);
        return report.all_sent() ? 0 : 1;
    }
    zq::transfer::ZmodemReceiveOptions options;
    options.folder = arguments.paths.front();
    options.allow_resume = arguments.resume;
    options.names = received_names(arguments);
    options.max_files = 0;
    auto report = zq::transfer::zmodem_receive_files(context, options);
    for (const auto& name : report.refused) std::fprintf(stderr, "zqxfer: refused %s: no safe name for it\n", name.c_str());
    if (report.ok && report.received.empty()) return nothing_received(report.skipped.size());
    return report.ok ? 0 : 1;
}

// A terminal on standard input is put into raw mode for the transfer: its line discipline would
// eat control bytes and turn CR into LF. The old mode comes back when the program ends.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (::isatty(fd_) && ::tcgetattr(fd_, &saved_) == 0) {
            termios raw = saved_;
            ::cfmakeraw(&raw);
            active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
        }
    }
    ~RawTerminal() {
        if (active_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!parse(argc, argv, arguments)) return usage();
    // A peer that goes away shows as a broken line, not as a killed process; SIGTERM and SIGHUP
    // end the transfer as a hang-up does, so a receive leaves no partial or temporary file.
    zq::platform::install_signal_handlers();

    RawTerminal raw_terminal(STDIN_FILENO);
    zq::platform::SystemClock clock;
    zq::transfer::StdioLine stdio(STDIN_FILENO, STDOUT_FILENO);
    zq::console::TransferWindow window;
    zq::platform::ScreenBuffer screen;
    zq::transfer::TransferLink link{
        .line = std::make_shared<zq::transfer::DeviceLine>(stdio, clock),
        .clock = clock,
        .window = window,
        .screen = screen,
        // A pipe or socket has no line rate: time-outs and block lengths take that of a fast
        // modem, and Zmodem gathers its subpackets into the largest writes.
        .line_rate = 0,
        .start_wait_seconds = arguments.wait_seconds > 0 ? arguments.wait_seconds : 90,
    };

    zq::transfer::TransferState state;
    zq::transfer::StatusDisplay display;
    if (arguments.verbose)
        display.trace = [](std::string_view text) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
            while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
            std::fprintf(stderr, "zqxfer: %.*s\n", static_cast<int>(text.size()), text.data());
        };
    zq::transfer::TransferContext context{link, state, display};
    int status = 0;
    switch (arguments.protocol) {
        case 'z': status = run_zmodem(context, arguments); break;
        case 'a': status = run_ascii(context, arguments); break;
        case 's': status = run_sealink(context, arguments); break;
        default: status = run_xmodem(context, arguments); break;
    }
    // The last bytes (an ACK, the closing exchange) must reach the peer before we go.
    link.line->push_output();
    return status;
}
