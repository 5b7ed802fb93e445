// A 64 KB ANSI screen shown through display_file to a caller on a socket: how many write system
// calls it costs and how long it takes per kilobyte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/caller_output.h"
#include "io/display_file.h"
#include "node/config_defaults.h"
#include "node/config_loader.h"
#include "node/node.h"
#include "platform/clock.h"

namespace {

using namespace zq;

// The caller's line as a plain socket, counting the writes it is asked for.
class SocketLine final : public serial::LineDevice {
public:
    // The descriptor is borrowed: the class has no destructor, and the benchmark closes both ends
    // of the pair itself.
    explicit SocketLine(int fd) : fd_(fd) {}
    int poll_fd() const override { return fd_; }
    // Never blocks. A result of 0 stands alike for nothing waiting, a closed peer and an error.
    std::size_t read(std::span<std::uint8_t> out) override {
        ssize_t n = ::recv(fd_, out.data(), out.size(), MSG_DONTWAIT);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Adds one to the count per call, however many sends the loop needs to get the data out. An
    // empty span still counts but sends nothing.
    void write(std::span<const std::uint8_t> data) override {
        ++writes;
        std::size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the process. On an error the rest of the data is dropped.
            ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
    }
    bool carrier() const override { return true; }
    void set_dtr(bool) override {}

    std::size_t writes = 0;

private:
    int fd_;
};

// 64 KB of what a sysop's ANSI art looks like: colour changes, box characters and line ends.
std::string ansi_screen() {
    std::string text;
    int line = 0;
    while (text.size() < 65536) {
        text += "\x1b[1;3" + std::to_string(line % 8) + "m\xC9\xCD\xCD\xCD\xBB ";
        text += "\x1b[0;37m Line " + std::to_string(line) + " of a bulletin that fills the screen\t";
        text += "\x1b[44m  \xB0\xB1\xB2  \x1b[0m\r\n";
        ++line;
    }
    // The loop ends at or just past the limit, so the text is cut to exactly 65536 bytes, possibly
    // in the middle of a line. The byte totals of the benchmark rely on this size.
    text.resize(65536);
    return text;
}

void DisplayAnsiFileToSocket(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / ("zq-bench-" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "BULL001") << ansi_screen();

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    // One thread both sends and drains, and send blocks when the buffers are full. A whole
    // displayed file must therefore fit in the socket pair before the first recv, which is why 1
    // MB is requested for 64 KB of text.
    int buffer = 1 << 20;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);

    platform::SystemClock clock;
    auto settings = platform::HostSettings::read(folder, [](const std::string&) { return std::nullopt; });
    Node node(std::move(settings), clock);
    auto config = core::parse_configuration(core::default_configuration_text(), "ZQ-BBS.CFG", {}, nullptr);
    if (config) node.config = std::move(*config);
    auto line = std::make_unique<SocketLine>(pair[0]);
    // Ownership moves to the node below, so this plain pointer is kept to read the write count
    // afterwards. It is good only while the node holds the device.
    SocketLine* socket_line = line.get();
    node.com.device = std::move(line);
    node.com.port_open = true;
    node.call.carrier = true;
    node.term.ansi_on = true;

    std::string sink(1 << 17, '\0');
    std::size_t received = 0;
    std::size_t files = 0;
    for (auto _ : state) {
        node.term.page_line_count = -30000;   // continuous, as after "C" at the pager
        io::display_file(node, folder + "BULL001");
        // Flushing before the drain puts output that is still buffered into the time and the byte
        // count of its own pass.
        io::flush_output(node);
        // MSG_DONTWAIT ends the loop once the socket is empty; a blocking recv would hang here, as
        // nobody else is sending.
        for (ssize_t n; (n = ::recv(pair[1], sink.data(), sink.size(), MSG_DONTWAIT)) > 0;)
            received += static_cast<std::size_t>(n);
        ++files;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(files * 65536));
    state.counters["writes_per_file"] = static_cast<double>(socket_line->writes) / static_cast<double>(files);
    state.counters["bytes_per_write"] = static_cast<double>(received) / static_cast<double>(socket_line->writes);
    // A rate divides the kilobytes by the elapsed time and the inversion turns that round into
    // seconds per kilobyte: 10 files are 640 KB, so 0.064 s gives 0.0001 s.
    state.counters["time_per_KB"] = benchmark::Counter(static_cast<double>(files * 64),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ::close(pair[0]);
    ::close(pair[1]);
    std::filesystem::remove_all(folder);
}
BENCHMARK(DisplayAnsiFileToSocket)->Unit(benchmark::kMillisecond);

}  // namespace
