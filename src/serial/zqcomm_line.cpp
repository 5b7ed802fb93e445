/*
 * Carries a node's serial line as frames over a Unix socket to the daemon. open() connects, claims
 * the port with a two-byte exchange and then waits for the first carrier frame. After that
 * receive() sorts incoming frames into input_ and the carrier flag, while write() and control()
 * append frames to output_ for flush() to send. Neither direction blocks: what the socket will not
 * take stays queued for a later flush() or service(). Once gone_ is set it stays set, and sending
 * and receiving stop.
 */
#include "serial/zqcomm_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zq::serial {
namespace {

// Monotonic time, so setting the system clock cannot stretch or cut a deadline. 2 s and 500000000
// ns give 2500.
std::int64_t now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

Result<std::unique_ptr<ZqcommLine>, std::string> ZqcommLine::open(const std::string& socket_path, int port,
                                                                  int timeout_ms) {
    sockaddr_un address{};
    if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path)
        return fail(std::string("no socket for the resident line daemon"));
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fail(std::string("socket: ") + std::strerror(errno));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(socket_path + ": " + std::strerror(errno));
    const std::uint8_t request[2] = {zqcomm_wire::kOpenPort, static_cast<std::uint8_t>(port)};
    if (::send(fd.get(), request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request))
        return fail(socket_path + ": " + std::strerror(errno));
    std::uint8_t reply[2];
    std::size_t got = 0;
    // One deadline covers both the answer and the wait for the carrier frame, so a reply arriving
    // in pieces does not start the time again.
    const std::int64_t deadline = now_ms() + timeout_ms;
    while (got < sizeof reply) {
        pollfd p{fd.get(), POLLIN, 0};
        const std::int64_t left = deadline - now_ms();
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return fail(std::string("the daemon does not answer"));
        // Asks for no more than the two answer bytes: frames may follow directly, and they must
        // stay in the socket for reader_.
        ssize_t n = ::recv(fd.get(), reply + got, sizeof reply - got, 0);
        if (n <= 0) return fail(std::string("the daemon closed the connection"));
        got += static_cast<std::size_t>(n);
    }
    if (reply[0] != zqcomm_wire::kOpenPort) return fail(std::string("the daemon's answer is not understood"));
    if (reply[1] == zqcomm_wire::kNotServed) return fail("the daemon does not serve COM" + std::to_string(port));
    if (reply[1] == zqcomm_wire::kInUse) return fail("COM" + std::to_string(port) + " is in use by another node");
    if (reply[1] != zqcomm_wire::kOpened) return fail(std::string("the daemon refused the port"));
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    // The constructor is private, which rules out std::make_unique here.
    auto line = std::unique_ptr<ZqcommLine>(new ZqcommLine(std::move(fd)));
    // The carrier frame follows the answer: a node resuming a call must see the carrier at once.
    while (!line->carrier_known_ && !line->gone_) {
        pollfd p{line->socket_.get(), POLLIN, 0};
        const std::int64_t left = deadline - now_ms();
        // Running out of time here is no error. The line is returned with carrier() false, and a
        // later receive() picks the frame up.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        line->receive();
    }
    return line;
}

ZqcommLine::~ZqcommLine() {
    if (gone_) return;
    flush();
    std::vector<std::uint8_t> close;
    zqcomm_wire::append_frame(close, zqcomm_wire::kClosePort);
    // The close frame goes out only when nothing is left unsent; otherwise its bytes would land
    // inside an unfinished frame. The send does not wait and its result is ignored, as the object
    // is going away.
    if (output_pending() == 0) (void)::send(socket_.get(), close.data(), close.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void ZqcommLine::receive() {
    std::uint8_t block[8192];
    // The limit is tested before each read, not within it: with 65535 bytes waiting, one more
    // block of up to 8192 is still taken.
    while (!gone_ && input_.size() - input_read_ < kInputLimit) {
        ssize_t n = ::recv(socket_.get(), block, sizeof block, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Zero means the daemon closed the connection; errors other than the two handled above end
        // the line in the same way.
        if (n <= 0) {
            gone_ = true;
            break;
        }
        reader_.take(std::span(block, static_cast<std::size_t>(n)));
        while (auto frame = reader_.next()) {
            if (frame->op == zqcomm_wire::kReceived) {
                // The buffer is rewound only when everything in it has been read, so input_read_
                // never points past unread bytes.
                if (input_read_ > 0 && input_read_ == input_.size()) {
                    input_.clear();
                    input_read_ = 0;
                }
                input_.insert(input_.end(), frame->payload.begin(), frame->payload.end());
            } else if (frame->op == zqcomm_wire::kCarrier && frame->payload.size() == 1) {
                // A carrier frame without exactly one byte, or another known operation, is passed
                // over without ending the line.
                carrier_ = frame->payload[0] != 0;
                carrier_known_ = true;
            }
        }
        // next() returns nothing both for a partial frame and for a bad one, so broken() has to
        // tell them apart. Data from good frames before the bad one stays readable.
        if (reader_.broken()) gone_ = true;
    }
}

void ZqcommLine::service() {
    receive();
    flush();
}

std::size_t ZqcommLine::read(std::span<std::uint8_t> out) {
    // The socket is asked only when the held input is used up. Bytes already held can still be
    // read after the connection is lost; a result of 0 does not tell silence from loss, carrier()
    // does.
    if (input_read_ == input_.size()) receive();
    const std::size_t count = std::min(out.size(), input_.size() - input_read_);
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(input_read_), count, out.begin());
    input_read_ += count;
    return count;
}

void ZqcommLine::write(std::span<const std::uint8_t> data) {
    // Commands for the modem go this way too, with no carrier: the daemon's line drops what a
    // line without a call would.
    if (gone_) return;
    zqcomm_wire::append_data(output_, zqcomm_wire::kSend, data);
    flush();
}

// The frame has no payload and queues behind data written earlier, so a DTR change reaches the
// daemon after that data.
void ZqcommLine::control(std::uint8_t op) {
    if (gone_) return;
    zqcomm_wire::append_frame(output_, op);
    flush();
}

// False means the socket is full and output_sent_ marks where to go on. True means nothing is
// pending, which is also the result when the connection is lost and the unsent bytes are dropped.
bool ZqcommLine::flush() {
    while (!gone_ && output_sent_ < output_.size()) {
        ssize_t n = ::send(socket_.get(), output_.data() + output_sent_, output_.size() - output_sent_,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) {
            gone_ = true;
            break;
        }
        output_sent_ += static_cast<std::size_t>(n);
    }
    output_.clear();
    output_sent_ = 0;
    return true;
}

void ZqcommLine::discard_output() {
    // What the socket has taken is the daemon's to discard; of the rest only a frame already
    // started must still go whole.
    std::size_t keep = 0;
    // output_ starts on a frame boundary, because flush() empties it only as a whole, so the
    // headers can be walked from 0. With frames of 103 and 53 bytes and 40 bytes sent, keep
    // becomes 103: the first frame is finished and the second is dropped.
    for (std::size_t at = 0; at < output_.size();) {
        const std::size_t length = output_[at + 1] | (static_cast<std::size_t>(output_[at + 2]) << 8);
        const std::size_t end = at + zqcomm_wire::kHeaderBytes + length;
        if (at < output_sent_) keep = end;
        at = end;
    }
    output_.resize(std::max(keep, output_sent_));
    // Queued after the cut, so it follows the last kept frame directly.
    control(zqcomm_wire::kDiscard);
}

void ZqcommLine::set_dtr(bool raised) { control(raised ? zqcomm_wire::kDtrHigh : zqcomm_wire::kDtrLow); }

Result<std::unique_ptr<LineDevice>, std::string> open_zqcomm_line(const std::string& socket_path, int port) {
    auto line = ZqcommLine::open(socket_path, port);
    if (!line) return fail(line.error());
    return std::unique_ptr<LineDevice>(std::move(*line));
}

}  // namespace zq::serial
