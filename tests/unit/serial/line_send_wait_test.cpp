// Sending on a line whose peer reads slowly or not at all: the driver waits at the transmit
// ring's marks and never drops what it queued; a peer that takes nothing ends the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "node/com_port.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/clock.h"
#include "serial/descriptor_line.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::serial {
namespace {

constexpr std::size_t kBlock = 65536;

std::string pattern(std::size_t size) {
    std::string data(size, '\0');
    std::uint32_t seed = 99;
    for (char& c : data) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 24);
    }
    return data;
}

std::span<const std::uint8_t> block(const std::string& data, std::size_t at) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()) + at, std::min(kBlock, data.size() - at)};
}

std::string screen_text(const Node& node) {
    std::string text;
    auto cells = node.screen.bytes();
    for (std::size_t i = 0; i < cells.size(); i += 2) text.push_back(static_cast<char>(cells[i]));
    return text;
}

// Puts the node on one end of a socket pair; returns the other end.
int pair_line(Node& node) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    auto line = DescriptorLine::inherit(pair[0]);
    EXPECT_TRUE(line.ok());
    node.com.device = std::move(*line);
    node.com.port_open = true;
    return pair[1];
}

// Reads everything the peer end gets until it has `size` bytes or nothing comes for a second,
// pausing after every 256 KiB when slow.
std::string read_peer(int peer, std::size_t size, bool slow) {
    std::string got;
    char buffer[16384];
    while (got.size() < size) {
        pollfd p{peer, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
        ssize_t n = ::read(peer, buffer, sizeof buffer);
        if (n <= 0) break;
        std::size_t before = got.size();
        got.append(buffer, static_cast<std::size_t>(n));
        if (slow && got.size() / 262144 != before / 262144) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return got;
}

TEST(LineSendWait, SlowPeerGetsEveryByte) {
    zq::testing::TempFolder folder;
    platform::SystemClock clock;
    Node node(platform::HostSettings::read(folder.path(), [](const std::string&) { return std::nullopt; }), clock);
    int peer = pair_line(node);
    const std::string data = pattern(4 << 20);
    std::string got;
    std::thread reader([&] { got = read_peer(peer, data.size(), true); });
    for (std::size_t at = 0; at < data.size(); at += kBlock) com_send(node, block(data, at));
    com_drain_output(node);
    reader.join();
    ::close(peer);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST(LineSendWait, PeerThatTakesNothingEndsTheProgram) {
    zq::testing::TestNode test;
    Node& node = *test;
    int peer = pair_line(node);
    const std::string data = pattern(8 << 20);
    std::size_t sent = 0;
    int code = -1;
    try {
        for (; sent < data.size(); sent += kBlock) com_send(node, block(data, sent));
    } catch (const core::ProgramExit& exit) {
        code = exit_status(exit.code);
    }
    ASSERT_EQ(code, 1);
    EXPECT_THAT(screen_text(node), ::testing::HasSubstr("Modem is Refusing to Send - Abort"));
    // Nothing was lost while it waited: once the peer reads, what was queued follows in order.
    std::string got;
    std::thread reader([&] { got = read_peer(peer, data.size(), false); });
    LineDevice& line = *node.com.device;
    while (!line.flush()) {
        pollfd p{line.output_fd(), POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    node.com.device.reset();
    reader.join();
    ::close(peer);
    EXPECT_GE(got.size(), sent);
    EXPECT_TRUE(got == data.substr(0, got.size()));
}

}  // namespace
}  // namespace zq::serial
