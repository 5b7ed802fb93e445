/*
 * Carries bytes between the board and a descriptor through two queues in memory, so that a slow or
 * silent caller does not stall the node. Input flows from fill() into input_ and out through
 * read(); output collects in output_ until flush() hands it to the kernel. service() moves both
 * ways as far as poll() says is possible, without waiting. End of file or a hard error in either
 * direction ends in lost(), after which the line reports no carrier and drops writes.
 */
#include "serial/descriptor_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zq::serial {
namespace {

// Smaller writes wait in output_ until this many bytes are pending, or until flush() or a
// service() call that finds room sends them.
constexpr std::size_t kFlushBatch = 4096;

struct Speed {
    std::uint32_t rate;
    speed_t code;
};
// Must stay in ascending order: speed_code() keeps the last entry that is not above the rate.
constexpr std::array kSpeeds{Speed{110, B110},     Speed{300, B300},     Speed{600, B600},
                             Speed{1200, B1200},   Speed{2400, B2400},   Speed{4800, B4800},
                             Speed{9600, B9600},   Speed{19200, B19200}, Speed{38400, B38400},
                             Speed{57600, B57600}, Speed{115200, B115200}};

// The fastest standard speed not above the rate asked for.
speed_t speed_code(std::uint32_t rate) {
    // Starting from the slowest entry gives rates below 110 a valid code too; 14400, which the
    // table lacks, becomes B9600.
    speed_t code = kSpeeds.front().code;
    for (const Speed& s : kSpeeds)
        if (s.rate <= rate) code = s.code;
    return code;
}

}  // namespace

DescriptorLine::DescriptorLine(FileDescriptor fd, Kind kind) : fd_(std::move(fd)), kind_(kind) {
    struct stat info {};
    // Sockets are sent to with send() and hung up with shutdown(); other descriptors need write().
    is_socket_ = ::fstat(fd_.get(), &info) == 0 && S_ISSOCK(info.st_mode);
}

Result<std::unique_ptr<DescriptorLine>, std::string> DescriptorLine::inherit(int fd) {
    // Ownership is taken before the first check, so the failure return below gives up the
    // descriptor as well.
    FileDescriptor owned(fd);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return fail("descriptor " + std::to_string(fd) + " is not open");
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<DescriptorLine>(new DescriptorLine(std::move(owned), Kind::Inherited));
}

Result<std::unique_ptr<DescriptorLine>, std::string> DescriptorLine::open_tty(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return fail("cannot open " + path + ": " + std::strerror(errno));
    termios mode{};
    if (::tcgetattr(fd.get(), &mode) != 0) return fail(path + " is not a terminal");
    ::cfmakeraw(&mode);
    // CLOCAL keeps reads working while DCD is down (carrier is read from the modem lines
    // instead); HUPCL off keeps the call up when the program ends or restarts.
    mode.c_cflag |= CREAD | CLOCAL | CRTSCTS;
    mode.c_cflag &= ~HUPCL;
    // With the descriptor non-blocking, a read that finds nothing fails with EAGAIN instead of
    // returning 0, which fill() would take for end of file.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::cfsetispeed(&mode, B38400);
    ::cfsetospeed(&mode, B38400);
    if (::tcsetattr(fd.get(), TCSANOW, &mode) != 0) return fail("cannot set up " + path + ": " + std::strerror(errno));
    auto line = std::unique_ptr<DescriptorLine>(new DescriptorLine(std::move(fd), Kind::Tty));
    line->set_dtr(true);
    return line;
}

// Unsent output is dropped, but input_ is kept, so read() still delivers what arrived before the
// hang-up.
void DescriptorLine::lost() {
    gone_ = true;
    output_.clear();
    output_sent_ = 0;
}

void DescriptorLine::fill() {
    if (gone_) return;
    std::uint8_t buffer[4096];
    // Reads until the kernel has no more or 64 KiB lie unread; beyond that, bytes stay in the
    // kernel and its flow control holds the sender back.
    while (input_.size() - input_read_ < kInputLimit) {
        std::size_t room = std::min(sizeof buffer, kInputLimit - (input_.size() - input_read_));
        ssize_t n = ::read(fd_.get(), buffer, room);
        if (n > 0) {
            input_.insert(input_.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file, or a hang-up reported as an error (EIO on a terminal).
        lost();
        return;
    }
}

void DescriptorLine::service() {
    if (gone_) return;
    pollfd p{fd_.get(), POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    // A hang-up goes through fill() too, so the last bytes are collected before end of file marks
    // the line gone.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) fill();
    if (!gone_ && (p.revents & POLLNVAL)) lost();
    if (!gone_ && (p.revents & POLLOUT) && output_pending() > 0) flush();
}

std::size_t DescriptorLine::read(std::span<std::uint8_t> out) {
    // The descriptor is read only once the queue is used up, so a call may return fewer bytes than
    // asked for while more wait in the kernel.
    if (input_read_ == input_.size()) fill();
    std::size_t n = std::min(out.size(), input_.size() - input_read_);
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(input_read_), n, out.begin());
    input_read_ += n;
    if (input_read_ == input_.size()) {
        input_.clear();
        input_read_ = 0;
    }
    return n;
}

void DescriptorLine::write(std::span<const std::uint8_t> data) {
    // A serial modem takes commands without carrier; only a line that is gone drops writes.
    if (gone_) return;
    if (output_sent_ > 0 && output_sent_ == output_.size()) {
        output_.clear();
        output_sent_ = 0;
    }
    output_.insert(output_.end(), data.begin(), data.end());
    if (output_pending() >= kFlushBatch) flush();
}

// Returns false only when the kernel is full and bytes remain queued. A line that is gone returns
// true, having nothing left to send, so a caller looping until true does not hang on it.
bool DescriptorLine::flush() {
    while (!gone_ && output_sent_ < output_.size()) {
        const std::uint8_t* from = output_.data() + output_sent_;
        std::size_t size = output_.size() - output_sent_;
        // MSG_NOSIGNAL turns a write to a closed connection into an error handled below, where
        // SIGPIPE would by default end the process.
        ssize_t n = is_socket_ ? ::send(fd_.get(), from, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                               : ::write(fd_.get(), from, size);
        if (n > 0) {
            output_sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        lost();
    }
    output_.clear();
    output_sent_ = 0;
    return true;
}

void DescriptorLine::discard_output() {
    output_.clear();
    output_sent_ = 0;
    // On a serial port, bytes already written may still wait in the driver; they are thrown away
    // as well.
    if (kind_ == Kind::Tty) ::tcflush(fd_.get(), TCOFLUSH);
}

bool DescriptorLine::carrier() const {
    if (gone_) return false;
    if (kind_ == Kind::Inherited) return true;
    int lines = 0;
    // A terminal without modem lines (a pseudo-terminal) has no DCD to lose.
    if (::ioctl(fd_.get(), TIOCMGET, &lines) != 0) return true;
    return (lines & TIOCM_CAR) != 0;
}

void DescriptorLine::set_dtr(bool raised) {
    if (gone_) return;
    // An inherited descriptor can be a terminal too, and then gets the real DTR signal.
    if (kind_ == Kind::Tty || ::isatty(fd_.get())) {
        int bits = TIOCM_DTR;
        ::ioctl(fd_.get(), raised ? TIOCMBIS : TIOCMBIC, &bits);
        return;
    }
    // A network caller handed over by a front end has no DTR: dropping it ends the call.
    if (!raised && is_socket_) {
        // A single attempt: what the socket does not accept now is discarded by lost().
        flush();
        ::shutdown(fd_.get(), SHUT_RDWR);
        lost();
    }
}

void DescriptorLine::set_rate(std::uint32_t bits_per_second) {
    if (kind_ != Kind::Tty) return;
    termios mode{};
    if (::tcgetattr(fd_.get(), &mode) != 0) return;
    speed_t code = speed_code(bits_per_second);
    ::cfsetispeed(&mode, code);
    ::cfsetospeed(&mode, code);
    ::tcsetattr(fd_.get(), TCSADRAIN, &mode);
}

void DescriptorLine::set_framing(char parity, int data_bits, int stop_bits) {
    if (kind_ != Kind::Tty) return;
    termios mode{};
    if (::tcgetattr(fd_.get(), &mode) != 0) return;
    // The old size, parity and stop bits are cleared first, since the new ones are only ORed in.
    // For example 'E', 7, 1 leaves CS7 and PARENB set; a parity letter other than E or O means
    // none.
    mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    mode.c_cflag |= data_bits == 7 ? CS7 : CS8;
    if (parity == 'E' || parity == 'e') mode.c_cflag |= PARENB;
    if (parity == 'O' || parity == 'o') mode.c_cflag |= PARENB | PARODD;
    if (stop_bits == 2) mode.c_cflag |= CSTOPB;
    ::tcsetattr(fd_.get(), TCSADRAIN, &mode);
}

void DescriptorLine::send_break() {
    if (kind_ == Kind::Tty) ::tcsendbreak(fd_.get(), 0);
}

}  // namespace zq::serial
