/*
 * Runs DescriptorLine over real kernel objects: the line gets one end of a socket pair or the
 * slave side of a pseudo-terminal, and the test plays the remote side on the other end. Board
 * output goes through write() and flush() and is read back with read_exactly(). The opposite
 * direction is collected by Pump, which services the line until a condition holds. Both factories
 * return a result that must be checked before it is dereferenced.
 */
#include "serial/descriptor_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>

#include "line_test_support.h"
#include "text_matchers.h"

namespace zq::serial {
namespace {

using namespace testing;

// Returns fewer bytes than asked after five seconds without input, at end of file or on an error,
// so a stalled line fails the comparison instead of hanging the test.
std::string read_exactly(int fd, std::size_t size) {
    std::string got;
    while (got.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, size - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(DescriptorLine, InheritedSocketCarriesAllBytesUntilThePeerCloses) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    auto made = DescriptorLine::inherit(pair[0]);
    ASSERT_TRUE(made.ok()) << made.error();
    DescriptorLine& line = **made;
    Pump pump(line);
    const std::string all = all_byte_values();

    EXPECT_TRUE(line.carrier());
    line.write(bytes(all));
    EXPECT_TRUE(line.flush());
    EXPECT_TRUE(read_exactly(pair[1], all.size()) == all);

    send_all(pair[1], all);
    ASSERT_TRUE(pump.until([&] { return pump.board_input.size() >= all.size(); }));
    EXPECT_TRUE(pump.board_input == all);

    ::close(pair[1]);
    // The lost peer is noticed while the pump services the line, so carrier() has to be polled
    // through until().
    ASSERT_TRUE(pump.until([&] { return !line.carrier(); }));
    EXPECT_EQ(line.poll_fd(), -1);
    line.write(bytes("dropped"));
    EXPECT_EQ(line.output_pending(), 0u);
}

TEST(DescriptorLine, DroppingDtrEndsAnInheritedNetworkCall) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    auto made = DescriptorLine::inherit(pair[0]);
    ASSERT_TRUE(made.ok());
    (*made)->write(bytes("bye"));
    (*made)->set_dtr(false);
    EXPECT_FALSE((*made)->carrier());
    EXPECT_EQ(read_exactly(pair[1], 16), "bye");   // queued text goes out first, then end of file
    ::close(pair[1]);
}

TEST(DescriptorLine, InheritingAClosedDescriptorFails) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[0]);
    // Nothing opens a descriptor after the close, so the old number is still invalid here.
    EXPECT_FALSE(DescriptorLine::inherit(pair[0]).ok());
    ::close(pair[1]);
}

TEST(DescriptorLine, TtyIsRawAtTheRateAskedFor) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    auto made = DescriptorLine::open_tty(name);
    ASSERT_TRUE(made.ok()) << made.error();
    DescriptorLine& line = **made;
    line.set_rate(2400);
    // A pseudo-terminal keeps 8 bits without parity whatever it is told; the stop bits stay.
    line.set_framing('N', 8, 2);
    termios mode{};
    // Terminal settings belong to the terminal and not to a descriptor, so the slave descriptor
    // from openpty() shows what the line set through its own.
    ASSERT_EQ(::tcgetattr(slave, &mode), 0);
    EXPECT_EQ(::cfgetospeed(&mode), static_cast<speed_t>(B2400));
    EXPECT_TRUE(mode.c_cflag & CSTOPB);
    EXPECT_FALSE(mode.c_cflag & HUPCL);
    EXPECT_TRUE(mode.c_cflag & CRTSCTS);
    EXPECT_FALSE(mode.c_lflag & (ICANON | ECHO));
    line.set_framing('N', 8, 1);

    // Raw in both directions: the master sees exactly the bytes written, and the line exactly
    // the bytes the master sends.
    const std::string all = all_byte_values();
    line.write(bytes(all));
    EXPECT_TRUE(line.flush());
    EXPECT_TRUE(read_exactly(master, all.size()) == all);
    Pump pump(line);
    // The 256 values include control characters such as 3, 4, 17 and 19, which a terminal left in
    // its usual mode would act on instead of delivering.
    ASSERT_EQ(::write(master, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    ASSERT_TRUE(pump.until([&] { return pump.board_input.size() >= all.size(); })) << pump.board_input.size();
    EXPECT_TRUE(pump.board_input == all);
    EXPECT_TRUE(line.carrier());   // a pseudo-terminal has no DCD to lose
    ::close(slave);
    ::close(master);
}

TEST(DescriptorLine, OpeningAMissingTtyFails) {
    auto made = DescriptorLine::open_tty("/nonexistent/ttyS9");
    ASSERT_FALSE(made.ok());
    EXPECT_THAT(made.error(), ::testing::HasSubstr("/nonexistent/ttyS9"));
}

}  // namespace
}  // namespace zq::serial
