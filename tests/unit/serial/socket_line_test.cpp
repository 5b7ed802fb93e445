/*
 * Runs SocketLine, a modem on a listening TCP port, against real loopback connections, with each
 * fixture test run once for telnet and once for raw. The test writes modem commands as the board
 * would, while Pump services the line and one caller descriptor in the same thread, so nothing on
 * the line moves unless the pump or service() runs. SetUp() turns echo off and answers on the
 * first ring; call() builds on that to reach a connected caller. On telnet the caller's side goes
 * through a client codec, so tests compare plain data for both protocols.
 */
#include "serial/socket_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "line_test_support.h"
#include "platform/clock.h"
#include "serial/telnet_codec.h"

namespace zq::serial {
namespace {

using namespace testing;

// Tests reach the caller through received() and caller_sends(), which hide whether a codec sits in
// between.
class SocketLineTest : public ::testing::TestWithParam<LineProtocol> {
protected:
    void SetUp() override {
        // Port 0 takes any free port; callers ask local_port() for the number.
        auto made = SocketLine::listen(GetParam(), "127.0.0.1", 0, clock);
        ASSERT_TRUE(made.ok()) << made.error();
        line = std::move(*made);
        pump = std::make_unique<Pump>(*line);
        // This rate is what the CONNECT 2400 results in the tests come from.
        line->set_rate(2400);
        command("ATE0S0=1\r", "ATE0S0=1\r\r\nOK\r\n");   // echoed: E0 takes effect after the line
    }
    // A test that closes a descriptor itself sets its entry to -1, because the number may already
    // belong to something else.
    void TearDown() override {
        for (int fd : clients)
            if (fd >= 0) ::close(fd);
    }

    // Waits for the length of the answer and not for its text, so a wrong answer of the same
    // length is shown by the comparison instead of ending in a timeout.
    void command(std::string_view text, const std::string& answer) {
        pump->board_input.clear();
        line->write(bytes(text));
        ASSERT_TRUE(pump->until([&] { return pump->board_input.size() >= answer.size(); }));
        EXPECT_EQ(pump->board_input, answer);
        pump->board_input.clear();
    }

    // A caller that the line answers; with telnet, its side of the negotiation runs through a
    // client codec and the call counts as up once both directions are binary.
    int call() {
        int fd = connect_loopback(line->local_port());
        clients.push_back(fd);
        // The pump watches one peer at a time, so the latest caller replaces the one before.
        pump->watch(fd);
        if (GetParam() == LineProtocol::Telnet) {
            // The codec works on *sink, so the sink must exist first and outlive it.
            sink = std::make_unique<ClientSink>(fd);
            client = std::make_unique<TelnetCodec>(*sink, TelnetRole::Client);
            pump->on_peer_bytes = [this](std::string_view got) { client->feed(bytes(got)); };
        }
        // Waiting for binary mode both ways matters because telnet otherwise treats some bytes,
        // such as carriage returns, specially.
        EXPECT_TRUE(pump->until([&] {
            return pump->board_input.find("CONNECT 2400\r\n") != std::string::npos &&
                   (!client || (client->binary_from_client() && client->binary_to_client()));
        }));
        // The exact match also shows that no telnet negotiation bytes reach the board.
        EXPECT_EQ(pump->board_input, "\r\nRING\r\n\r\nCONNECT 2400\r\n");
        EXPECT_TRUE(line->carrier());
        pump->board_input.clear();
        return fd;
    }

    // What the caller has received, telnet removed.
    std::string received() { return sink ? sink->data : pump->peer_input; }

    void caller_sends(int fd, std::string_view text) {
        if (client) client->send(bytes(text));
        else send_all(fd, text);
    }

    // The codec's two outlets: on_data() collects the decoded text, on_send() puts encoded bytes,
    // both data and negotiation replies, on the socket.
    struct ClientSink final : TelnetSink {
        explicit ClientSink(int fd) : fd(fd) {}
        void on_data(std::span<const std::uint8_t> b) override { data.append(b.begin(), b.end()); }
        void on_send(std::span<const std::uint8_t> b) override {
            send_all(fd, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        }
        int fd;
        std::string data;
    };

    platform::SystemClock clock;
    std::unique_ptr<SocketLine> line;
    std::unique_ptr<Pump> pump;
    std::unique_ptr<ClientSink> sink;
    std::unique_ptr<TelnetCodec> client;
    std::vector<int> clients;
};

TEST_P(SocketLineTest, AllByteValuesBothWays) {
    int fd = call();
    const std::string all = all_byte_values();
    caller_sends(fd, all);
    ASSERT_TRUE(pump->until([&] { return pump->board_input.size() >= all.size(); }));
    EXPECT_TRUE(pump->board_input == all);
    line->write(bytes(all));
    ASSERT_TRUE(pump->until([&] { return received().size() >= all.size(); }));
    EXPECT_TRUE(received() == all) << received().size() << " bytes";
}

// A caller who sends faster than the board reads loses nothing: what does not fit the board's
// input waits in the kernel and TCP slows the caller down.
TEST_P(SocketLineTest, SlowReaderGetsEveryByteInOrder) {
    int fd = call();
    constexpr std::size_t kTotal = 1'000'000;
    std::string data(kTotal, '\0');
    // A fixed seed gives the same bytes on every run; the top byte of each 32-bit step becomes the
    // data.
    std::uint32_t seed = 12345;
    for (char& c : data) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 24);
    }
    // On a telnet line the caller doubles every IAC.
    std::string wire;
    // The doubling is done by hand because the sending thread writes to the socket directly and
    // not through the codec.
    for (char c : data) {
        wire.push_back(c);
        if (GetParam() == LineProtocol::Telnet && c == '\xff') wire.push_back(c);
    }

    // One call serves all three rounds, so a byte left over from one round would show up as a
    // shift in the next.
    for (std::size_t step : {std::size_t{1}, std::size_t{1024}, std::size_t{65536}}) {
        SCOPED_TRACE("read step " + std::to_string(step));
        std::atomic<bool> stop{false};
        std::thread caller([&] {
            std::string_view left = wire;
            while (!left.empty() && !stop) {
                // The send never blocks and the poll below lasts at most 50 ms, so the thread soon
                // notices stop even when the line takes nothing more.
                ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    left.remove_prefix(static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        });
        // Let the caller fill every buffer on the way before the board starts reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string got;
        std::vector<std::uint8_t> buffer(step);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.size() < kTotal && std::chrono::steady_clock::now() < deadline) {
            line->service();
            std::size_t n = line->read(buffer);
            if (n == 0) {
                pollfd p{line->poll_fd(), POLLIN, 0};
                ::poll(&p, 1, 20);
                continue;
            }
            std::size_t before = got.size();
            got.append(reinterpret_cast<const char*>(buffer.data()), n);
            // Pauses each time the total passes a multiple of 32768: going from 32000 to 33024
            // changes the quotient from 0 to 1. This keeps the board slower than the caller in
            // every round.
            if (got.size() / 32768 != before / 32768) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        // Must come before join(): after a timeout the caller may still have data left and would
        // otherwise keep waiting for room.
        stop = true;
        caller.join();
        ASSERT_EQ(got.size(), kTotal);
        // The length was asserted first, so mismatch() cannot run past the end of data.
        EXPECT_TRUE(got == data) << "first difference at " << std::mismatch(got.begin(), got.end(), data.begin()).first - got.begin();
        EXPECT_TRUE(line->carrier());
    }
}

// A flood of connections that close at once: none of them rings, none is told BUSY, and the
// real caller after them is rung and answered as if they had never been.
TEST_P(SocketLineTest, ConnectionsThatCloseAtOnceNeverRing) {
    for (int i = 0; i < 500; ++i) {
        int fd = connect_loopback(line->local_port());
        ASSERT_GE(fd, 0) << "connection " << i;
        ::close(fd);
        // A condition that is true at once gives a single servicing step, so the line meets the
        // flood in batches of up to 50 connections.
        if (i % 50 == 0) pump->until([] { return true; }, 0);
    }
    // A condition that is never true keeps the line serviced for the whole 300 ms, and the result
    // is ignored on purpose.
    pump->until([] { return false; }, 300);
    call();   // expects exactly one RING and CONNECT on the board's side
}

// A caller arriving while another one rings waits for its turn instead of hearing BUSY.
TEST_P(SocketLineTest, CallerArrivingWhileAnotherRingsWaitsItsTurn) {
    // With automatic answering off, the first caller keeps ringing and the second has something to
    // wait for.
    command("ATS0=0\r", "\r\nOK\r\n");
    int first = connect_loopback(line->local_port());
    clients.push_back(first);
    ASSERT_TRUE(pump->until([&] { return pump->board_input == "\r\nRING\r\n"; })) << pump->board_input;
    int second = connect_loopback(line->local_port());
    clients.push_back(second);
    pump->watch(second);
    pump->until([] { return false; }, 2 * SocketLine::kArrivalMs);
    // Holds for telnet too: a waiting caller gets no negotiation before the call is answered.
    EXPECT_EQ(pump->peer_input, "");
    EXPECT_FALSE(pump->peer_closed);
    ::close(first);
    clients[0] = -1;
    pump->board_input.clear();
    // The board hears only a new RING; a caller who leaves unanswered causes no NO CARRIER.
    ASSERT_TRUE(pump->until([&] { return pump->board_input == "\r\nRING\r\n"; })) << pump->board_input;
    command("ATA\r", "\r\nCONNECT 2400\r\n");
    line->write(bytes("welcome"));
    // Searches instead of comparing, since no client codec runs here and telnet bytes may surround
    // the text.
    ASSERT_TRUE(pump->until([&] { return received().find("welcome") != std::string::npos; }));
}

TEST_P(SocketLineTest, SecondCallerIsToldBusyAndClosed) {
    call();
    int second = connect_loopback(line->local_port());
    clients.push_back(second);
    std::string text;
    bool closed = false;
    ASSERT_TRUE(pump->until([&] {
        // Read directly, because the pump is still watching the first caller.
        char buffer[64];
        ssize_t n = ::recv(second, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) closed = true;
        return closed;
    }));
    // The refusal is plain text on both protocols, with no telnet bytes around it.
    EXPECT_EQ(text, "BUSY\r\n");
    EXPECT_TRUE(line->carrier());
    EXPECT_EQ(pump->board_input, "");   // the board hears nothing of it
}

TEST_P(SocketLineTest, CallerHangingUpGivesNoCarrierAndTheLineAnswersAgain) {
    int fd = call();
    ::close(fd);
    clients.back() = -1;
    // The codec goes before the sink it refers to, and the callback that uses the codec is removed
    // before the pump runs again.
    client.reset();
    sink.reset();
    pump->on_peer_bytes = nullptr;
    pump->watch(-1);
    ASSERT_TRUE(pump->until([&] { return !pump->board_input.empty(); }));
    EXPECT_EQ(pump->board_input, "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(line->carrier());
    // Writes without carrier go to the modem, not to a caller, and need no flushing.
    line->write(bytes("late text"));
    EXPECT_EQ(line->output_pending(), 0u);
    pump->board_input.clear();
    call();
}

TEST_P(SocketLineTest, DroppingDtrHangsTheCallerUp) {
    call();
    line->set_dtr(false);
    ASSERT_TRUE(pump->until([&] { return pump->peer_closed; }));
    EXPECT_FALSE(line->carrier());
    // The board gets this result even though it ended the call itself by dropping DTR.
    EXPECT_EQ(pump->board_input, "\r\nNO CARRIER\r\n");
    // While DTR is low a new caller finds the line busy.
    int second = connect_loopback(line->local_port());
    clients.push_back(second);
    // Without this the codec left from the first call would receive the BUSY text and peer_input
    // would stay empty.
    pump->on_peer_bytes = nullptr;
    pump->watch(second);
    ASSERT_TRUE(pump->until([&] { return pump->peer_closed; }));
    EXPECT_EQ(pump->peer_input, "BUSY\r\n");
}

TEST_P(SocketLineTest, PollDescriptorWakesForACaller) {
    int fd = connect_loopback(line->local_port());
    clients.push_back(fd);
    // The line is not serviced after the connection is made, so the descriptor must become
    // readable from the waiting caller alone.
    pollfd p{line->poll_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1);
}

TEST_P(SocketLineTest, AnswersOnAtaWhenAutoAnswerIsOff) {
    command("ATS0=0\r", "\r\nOK\r\n");
    int fd = connect_loopback(line->local_port());
    clients.push_back(fd);
    ASSERT_TRUE(pump->until([&] { return pump->board_input == "\r\nRING\r\n"; })) << pump->board_input;
    // Ringing alone does not raise carrier; only the answer does.
    EXPECT_FALSE(line->carrier());
    command("ATA\r", "\r\nCONNECT 2400\r\n");
    EXPECT_TRUE(line->carrier());
}

TEST_P(SocketLineTest, DialsOut) {
    // A peer that listens, and a port where nothing does.
    auto peer = SocketLine::listen(LineProtocol::Raw, "127.0.0.1", 0, clock);
    ASSERT_TRUE(peer.ok());
    auto closed = SocketLine::listen(LineProtocol::Raw, "127.0.0.1", 0, clock);
    ASSERT_TRUE(closed.ok());
    std::uint16_t closed_port = (*closed)->local_port();
    // Closing the listener leaves a port number that was free a moment ago, so the connection is
    // refused, which the modem reports as BUSY.
    closed->reset();

    line->write(bytes("ATDT 127.0.0.1:" + std::to_string(closed_port) + "\r"));
    ASSERT_TRUE(pump->until([&] { return !pump->board_input.empty(); }));
    EXPECT_EQ(pump->board_input, "\r\nBUSY\r\n");
    pump->board_input.clear();

    (*peer)->write(bytes("ATE0S0=1\r"));
    Pump peer_pump(**peer);
    line->write(bytes("ATD127.0.0.1:" + std::to_string((*peer)->local_port()) + "\r"));
    // Both ends live in this thread, so each check of the condition also gives the answering line
    // one servicing step; without it the peer would never pick up.
    ASSERT_TRUE(pump->until([&] {
        peer_pump.until([] { return true; }, 0);
        return !pump->board_input.empty() && (*peer)->carrier();
    }));
    EXPECT_EQ(pump->board_input, "\r\nCONNECT 2400\r\n");
    EXPECT_TRUE(line->carrier());
    // Removes the peer's own RING and CONNECT so that the search below starts from an empty text.
    peer_pump.board_input.clear();
    line->write(bytes("hello"));
    ASSERT_TRUE(pump->until([&] {
        peer_pump.until([] { return true; }, 0);
        return peer_pump.board_input.find("hello") != std::string::npos;
    }));
}

// The suffix lets one protocol be picked by a test filter.
INSTANTIATE_TEST_SUITE_P(Protocols, SocketLineTest, ::testing::Values(LineProtocol::Telnet, LineProtocol::Raw),
                         [](const auto& info) { return info.param == LineProtocol::Telnet ? "Telnet" : "Raw"; });

}  // namespace
}  // namespace zq::serial
