// The round trip of one typed character: a client on loopback types it, the built-in modem and
// the telnet (or raw) line pass it to the node, the node reads it through the com_* operations
// and sends it back, as a prompt echoes keys. The node runs on its own thread, waiting in poll()
// as it does when it waits for a key.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "node/com_port.h"
#include "node/config_defaults.h"
#include "node/config_loader.h"
#include "node/node.h"
#include "platform/clock.h"
#include "serial/socket_line.h"

namespace {

using namespace zq;

int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Waits up to timeout_ms for `wanted` among the bytes arriving on fd (telnet negotiation and
// modem text are skipped).
bool wait_for_byte(int fd, char wanted, int timeout_ms) {
    char buffer[512];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == wanted) return true;
    }
}

// The node's side: answers the call (S0=1) and echoes every byte it reads.
void echo_node(Node& node, const std::atomic<bool>& stop) {
    const std::string_view answer = "ATS0=1\r";
    serial::com_send(node, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
    serial::com_flush(node);
    while (!stop.load(std::memory_order_relaxed)) {
        pollfd p{serial::com_poll_fd(node), POLLIN, 0};
        node.clock.wait(std::span<pollfd>(&p, 1), node.clock.monotonic_ms() + 20);
        std::uint8_t byte = 0;
        while (serial::com_input_waiting(node) && serial::com_receive_byte(node, byte)) {
            // Before the call is answered the board reads the modem's text; only echo the caller.
            if (serial::com_carrier(node)) serial::com_send_byte(node, byte);
        }
        serial::com_flush(node);
    }
}

void EchoOneCharacter(benchmark::State& state) {
    auto protocol = state.range(0) == 0 ? serial::LineProtocol::Telnet : serial::LineProtocol::Raw;
    std::string folder = (std::filesystem::temp_directory_path() / ("zq-echo-" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    platform::SystemClock clock;
    auto settings = platform::HostSettings::read(folder, [](const std::string&) { return std::nullopt; });
    Node node(std::move(settings), clock);
    auto config = core::parse_configuration(core::default_configuration_text(), "ZQ-BBS.CFG", {}, nullptr);
    if (config) node.config = std::move(*config);
    auto line = serial::SocketLine::listen(protocol, "127.0.0.1", 0, clock);
    if (!line) {
        state.SkipWithError("listen");
        return;
    }
    std::uint16_t port = (*line)->local_port();
    node.com.device = std::move(*line);
    serial::com_open(node, 38400, 'N', 8, 1);
    serial::com_enable(node);

    std::atomic<bool> stop{false};
    std::thread board(echo_node, std::ref(node), std::cref(stop));
    int client = connect_loopback(port);
    // The first keys may fall into the ringing phase, before the modem answers.
    bool up = false;
    for (int attempt = 0; attempt < 50 && !up && client >= 0; ++attempt) {
        ::send(client, "!", 1, MSG_NOSIGNAL);
        up = wait_for_byte(client, '!', 100);
    }
    if (!up) state.SkipWithError("no echo from the node");

    std::int64_t typed = 0;
    if (up) {
        for (auto _ : state) {
            char key = static_cast<char>('a' + typed++ % 26);
            ::send(client, &key, 1, MSG_NOSIGNAL);
            if (!wait_for_byte(client, key, 2000)) {
                state.SkipWithError("echo lost");
                break;
            }
        }
    }
    state.SetItemsProcessed(typed);
    stop = true;
    board.join();
    if (client >= 0) ::close(client);
    std::filesystem::remove_all(folder);
}
BENCHMARK(EchoOneCharacter)->Arg(0)->Arg(1)->ArgName("raw")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
