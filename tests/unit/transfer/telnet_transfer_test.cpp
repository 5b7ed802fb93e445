// Transfers over the board's telnet line: the board's engines on a telnet SocketLine, the peer a
// second telnet SocketLine that dialled it through its built-in modem, relayed to sz, rz or a
// zqxfer. The files hold every byte value, runs of IAC and the CR forms telnet treats specially.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "node/node.h"
#include "platform/clock.h"
#include "serial/socket_line.h"
#include "test_files.h"
#include "test_node.h"
#include "transfer/node_link.h"
#include "transfer/sealink.h"
#include "transfer/status_display.h"
#include "transfer/transfer_context.h"
#include "transfer/zmodem_receive.h"
#include "transfer/zmodem_send.h"

namespace zq::transfer {
namespace {

using serial::LineProtocol;
using serial::SocketLine;

// The span only points into the text, so the text has to outlive its use. A temporary string in
// the argument, as in the dial command, lives until the write call returns.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool program_present(const char* name) {
    // The shell's command -v exits with 0 when it finds the name; its output is discarded.
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Each of the 64 rounds starts one value later than the one before, so byte values also shift
// against block boundaries. That gives 16384 bytes; the seven pieces add 20 bytes 500 times, for
// 26384 in all.
std::string line_mangling_bytes() {
    std::string text;
    for (int round = 0; round < 64; ++round)
        for (int i = 0; i < 256; ++i) text.push_back(static_cast<char>((i + round) & 0xFF));
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of each literal. Without it, the piece with a NUL after the
    // CR would end at the CR.
    for (std::string_view piece : {"\xff\xff\xff"sv, "\r\n"sv, "\r\0"sv, "\r"sv, "+++"sv, "\xff\xfa\x18\xff\xf0"sv, "\x18\x18\x18\x18"sv})
        for (int i = 0; i < 500; ++i) text.append(piece);
    return text;
}

// Services lines until a condition holds or ten seconds pass.
bool service_until(std::vector<SocketLine*> lines, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds;
        for (SocketLine* line : lines) {
            line->service();
            std::uint8_t junk[512];
            // Whatever arrives is thrown away, so this helper belongs before a transfer, not
            // during one.
            while (line->read(junk) > 0) {
            }
            line->flush();
            fds.push_back({line->poll_fd(), POLLIN, 0});
        }
        // Checked after each line has had a turn, so a condition that is true from the start still
        // gives one full round of service.
        if (done()) return true;
        ::poll(fds.data(), fds.size(), 20);
    }
    return false;
}

// The caller's end: its line relayed to a child program's standard input and output.
class CallerRelay {
public:
    CallerRelay(SocketLine& line, std::vector<std::string> argv, const std::filesystem::path& folder) : line_(line) {
        // One end becomes the program's standard input and output, the other stays with the relay.
        // The close-on-exec flag drops both original descriptors in the program, while the dup2
        // copies on 0 and 1 survive.
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        child_ = ::fork();
        if (child_ == 0) {
            ::dup2(pair[1], 0);
            ::dup2(pair[1], 1);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            // The child leaves through _exit, so it neither runs the test program's exit handlers
            // nor flushes its copied buffers. finish() would report 126 for a bad folder and 127
            // for a program that could not be started.
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            std::vector<char*> args;
            for (auto& word : argv) args.push_back(word.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(pair[1]);
        // The child's end was closed just above in this process. If it stayed open, read would
        // never report the end of the program's output.
        program_ = pair[0];
        ::fcntl(program_, F_SETFL, O_NONBLOCK);
        // From here until finish() returns, the line belongs to the relay thread; the test must
        // not service, read or write it meanwhile.
        thread_ = std::thread([this] { run(); });
    }
    ~CallerRelay() {
        // After finish() the thread is no longer joinable and nothing is left to do. Otherwise the
        // test left early, and the program is killed so that finish() need not wait; destroying a
        // joinable std::thread would terminate the whole test run.
        if (!thread_.joinable()) return;
        ::kill(child_, SIGKILL);
        finish();
    }
    CallerRelay(const CallerRelay&) = delete;
    CallerRelay& operator=(const CallerRelay&) = delete;

    // The program's exit status once it ends (or it is killed after a minute).
    int finish() {
        int status = -1;
        for (int waited = 0; waited < 600; ++waited) {
            if (::waitpid(child_, &status, WNOHANG) == child_) break;
            // The last of 600 rounds of 100 ms. The blocking wait collects the killed child, whose
            // status then yields -1 because it did not exit by itself.
            if (waited == 599) {
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &status, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The thread has to be stopped and joined before the descriptor is closed, because run()
        // still polls and reads it.
        stop_ = true;
        thread_.join();
        ::close(program_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void run() {
        // Bytes from the line that the program has not accepted yet. The socket does not block, so
        // a full one leaves the rest here for the next round.
        std::string to_program;
        bool program_open = true;
        std::uint8_t buffer[65536];
        while (!stop_) {
            line_.service();
            std::size_t n = line_.read(buffer);
            to_program.append(reinterpret_cast<char*>(buffer), n);
            while (!to_program.empty()) {
                // A program that has ended must not take the test down with SIGPIPE.
                ssize_t sent = ::send(program_, to_program.data(), to_program.size(), MSG_NOSIGNAL);
                if (sent <= 0) break;
                to_program.erase(0, static_cast<std::size_t>(sent));
            }
            // The line keeps a bounded queue: take from the program only what it can hold.
            if (program_open && line_.output_pending() < 256 * 1024) {
                ssize_t got = ::read(program_, buffer, sizeof buffer);
                // A negative result means nothing to read just now and is ignored; zero is the end
                // of the program's output.
                if (got > 0) line_.write(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
                else if (got == 0) program_open = false;
            }
            line_.flush();
            // Writability is asked for only while bytes wait for the program. An idle socket is
            // nearly always writable, and poll would then return at once on every round.
            pollfd fds[2] = {{line_.poll_fd(), POLLIN, 0},
                             {program_, static_cast<short>((program_open ? POLLIN : 0) | (to_program.empty() ? 0 : POLLOUT)), 0}};
            ::poll(fds, 2, 20);
        }
    }

    SocketLine& line_;
    pid_t child_ = -1;
    int program_ = -1;
    // Set by the test's thread and read by the relay thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TelnetTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!program_present("sz") || !program_present("rz")) GTEST_SKIP() << "lrzsz not installed";
        // Port 0 lets the system pick a free port; the dial command below reads the board's back
        // through local_port().
        auto board_made = SocketLine::listen(LineProtocol::Telnet, "127.0.0.1", 0, clock);
        auto caller_made = SocketLine::listen(LineProtocol::Telnet, "127.0.0.1", 0, clock);
        ASSERT_TRUE(board_made.ok() && caller_made.ok());
        board_line = board_made->get();
        caller = std::move(*caller_made);
        // Echo is switched off, and S0=1 makes the board's modem answer a call after the first
        // ring.
        board_line->write(bytes_of("ATE0S0=1\r"));
        caller->write(bytes_of("ATE0\r"));
        ASSERT_TRUE(service_until({board_line, caller.get()}, [] { return true; }));
        caller->write(bytes_of("ATD127.0.0.1:" + std::to_string(board_line->local_port()) + "\r"));
        // Both ends must report carrier: the caller alone could be connected before the board has
        // answered.
        ASSERT_TRUE(service_until({board_line, caller.get()}, [&] { return board_line->carrier() && caller->carrier(); }));
        // Let the option negotiation settle, and drop the modems' result texts.
        auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        service_until({board_line, caller.get()}, [&] { return std::chrono::steady_clock::now() > settle; });

        // The lookup answers nullopt for every string, so the settings take no value from the
        // machine running the test through it.
        auto settings = platform::HostSettings::read(folder.path(), [](const std::string&) { return std::nullopt; });
        node = std::make_unique<Node>(std::move(settings), clock);
        // Ownership moves to the node, but the object stays where it is, so board_line remains
        // valid.
        node->com.device = std::move(*board_made);
        node->com.port_open = true;
        node->com.current_rate = 38400;
        context = std::make_unique<TransferContext>(node_link(*node), state, display);
        source = folder.path() / "source";
        target = folder.path() / "target";
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(target);
        files = {{"every.bin", line_mangling_bytes()}, {"random.bin", std::string()}};
        // The bytes come from a fixed multiplication, not a random source, so a failing run can be
        // repeated with the same 300000 bytes.
        for (std::size_t i = 0; i < 300000; ++i) files[1].second.push_back(static_cast<char>((i * 2654435761u) >> 13));
        for (const auto& [name, contents] : files) zq::testing::write_text(source / name, contents);
    }

    // Members are destroyed in reverse order. The context goes before the display, state and node
    // it was built from, and the clock, which the lines and the node were given, goes last.
    platform::SystemClock clock;
    zq::testing::TempFolder folder;
    SocketLine* board_line = nullptr;
    std::unique_ptr<SocketLine> caller;
    std::unique_ptr<Node> node;
    TransferState state;
    StatusDisplay display;
    std::unique_ptr<TransferContext> context;
    std::filesystem::path source, target;
    std::vector<std::pair<std::string, std::string>> files;
};

TEST_F(TelnetTransfer, ReceivesFromSz) {
    // The program starts first and runs beside the test: the relay thread carries the caller's end
    // while the board's engine occupies this thread.
    CallerRelay relay(*caller, {"sz", "-q", "every.bin", "random.bin"}, source);
    ZmodemReceiveOptions options;
    options.folder = target;
    // Dos83 would store the names in upper case, and the comparison below would not find them.
    options.names = ReceivedNames::AsSent;
    // With 0 here, this one call takes both files.
    options.max_files = 0;
    ZmodemReceiveReport report = zmodem_receive_files(*context, options);
    EXPECT_EQ(relay.finish(), 0);
    EXPECT_TRUE(report.ok);
    for (const auto& [name, contents] : files) EXPECT_EQ(zq::testing::read_text(target / name), contents) << name;
}

TEST_F(TelnetTransfer, SendsToRz) {
    CallerRelay relay(*caller, {"rz", "-q"}, target);
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, contents] : files) paths.push_back(source / name);
    ZmodemSendOptions options;
    options.lower_case_names = false;
    ZmodemSendReport report = zmodem_send_files(*context, paths, options);
    EXPECT_EQ(relay.finish(), 0);
    EXPECT_TRUE(report.all_sent());
    for (const auto& [name, contents] : files) EXPECT_EQ(zq::testing::read_text(target / name), contents) << name;
}

// SeaLink's blocks are not escaped at all: every byte value crosses the line as it is.
TEST_F(TelnetTransfer, SealinkToZqxfer) {
    std::string zqxfer = std::string(ZQ_BIN_DIR) + "/zqxfer";
    if (::access(zqxfer.c_str(), X_OK) != 0) GTEST_SKIP() << "zqxfer not built";
    CallerRelay relay(*caller, {zqxfer, "receive", "-s", target.string()}, target);
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, contents] : files) paths.push_back(source / name);
    SealinkSendReport report = sealink_send_files(*context, paths);
    EXPECT_EQ(relay.finish(), 0);
    EXPECT_TRUE(report.ok);
    // Equal contents also prove the padding was cut: every.bin ends with 16 bytes in its last
    // 128-byte block. random.bin needs 2344 blocks, so the one-byte block number wraps around nine
    // times on the way.
    for (const auto& [name, contents] : files) EXPECT_EQ(zq::testing::read_text(target / name), contents) << name;
}

}  // namespace
}  // namespace zq::transfer
