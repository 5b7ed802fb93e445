/*
 * Relays bytes between each port's line and its current reader in a single-threaded poll loop. The
 * start function blocks the ending signals, builds the ports and the listening socket, and hands
 * them to a Daemon, whose run() does the rest. A new connection waits as a Handshake until its two
 * bytes are in; an open request then moves its descriptor into the Port. Whether Port::client is
 * valid is the switch: valid means framed traffic with a node, otherwise raw bytes with the
 * pseudo-terminal. Every pass serves every port, whatever woke poll(), so the descriptors must be
 * non-blocking or one idle peer would stall all the lines.
 */
#include "zqcommd/line_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "serial/file_descriptor.h"
#include "serial/line_device.h"
#include "serial/line_setting.h"
#include "serial/zqcomm_wire.h"

namespace zq::zqcommd {
namespace {

namespace wire = serial::zqcomm_wire;
using serial::FileDescriptor;

// What one reader may have waiting before the line is left unread.
constexpr std::size_t kRelayLimit = 64 * 1024;
// What a node may have queued on the line before the node is left unread.
constexpr std::size_t kLineRoom = serial::kTransmitQueue / 2;
// Counted from accept, not from the last byte, so a peer that sends one byte and stops is still
// dropped on time.
constexpr std::int64_t kHandshakeMs = 2000;

// The monotonic clock keeps handshake deadlines right when the system time is set.
std::int64_t now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before the multiplication so it can't overflow a narrow time_t; 12 s
    // and 345678901 ns give 12345 ms.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Bytes waiting to be written to a descriptor, written as it takes them.
struct Outbox {
    std::vector<std::uint8_t> bytes;
    // Offset of the first unsent byte. After a partial write the bytes stay in place and only this
    // moves, so appending to the vector remains valid between calls to drain().
    std::size_t sent = 0;

    std::size_t pending() const { return bytes.size() - sent; }
    void clear() {
        bytes.clear();
        sent = 0;
    }
    // False when the descriptor failed for good.
    bool drain(int fd, bool socket) {
        while (sent < bytes.size()) {
            ssize_t n = socket ? ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT)
                               : ::write(fd, bytes.data() + sent, bytes.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            // A full descriptor is not a failure: the rest stays queued, and run() asks for
            // POLLOUT while anything is pending.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        clear();
        return true;
    }
};

// One line and its two possible readers. At most one outbox holds data: attach() empties
// to_terminal, detach() empties to_client, and take_from_line() fills only the one that matches
// the client's state.
struct Port {
    int number = 0;
    std::unique_ptr<serial::LineDevice> line;
    FileDescriptor client;            // the node that has the port
    // Keeps an incomplete frame between reads. It is replaced on attach, so a fragment from the
    // last node can't be joined to the next node's bytes.
    wire::FrameReader reader;
    Outbox to_client;
    // The carrier state last queued for the node; serve_port() sends a frame only when the line
    // differs from it.
    bool told_carrier = false;
    FileDescriptor terminal;          // the pseudo-terminal's master side
    FileDescriptor terminal_slave;    // held open so the master never reads a hang-up
    Outbox to_terminal;
};

// A connection that has not yet said what it wants. Its request is two bytes, an operation and an
// argument, which may arrive separately, so the count is kept across passes.
struct Handshake {
    FileDescriptor fd;
    std::uint8_t bytes[2]{};
    std::size_t got = 0;
    std::int64_t deadline_ms = 0;
};

// Makes the port's pseudo-terminal and points the link at its slave side. The port receives the
// descriptors only after every step that can fail has succeeded.
Result<bool, std::string> open_terminal(Port& port, const std::string& link) {
    FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return fail(std::string("no pseudo-terminal: ") + std::strerror(errno));
    const char* name = ::ptsname(master.get());
    if (name == nullptr) return fail(std::string("no pseudo-terminal name"));
    FileDescriptor slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave.valid()) return fail(std::string(name) + ": " + std::strerror(errno));
    termios mode{};
    if (::tcgetattr(slave.get(), &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(slave.get(), TCSANOW, &mode);
    }
    ::unlink(link.c_str());
    // symlink() refuses an existing name, which is why any earlier link is removed first.
    if (::symlink(name, link.c_str()) != 0) return fail(link + ": " + std::strerror(errno));
    port.terminal = std::move(master);
    port.terminal_slave = std::move(slave);
    return true;
}

Result<FileDescriptor, std::string> listen_on(const std::string& path) {
    sockaddr_un address{};
    // The path must be shorter than sun_path, so that the zeroed address keeps a terminating NUL
    // after the copy.
    if (path.empty() || path.size() >= sizeof address.sun_path) return fail(std::string("a socket path of 1 to 107 bytes is needed"));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // A socket left by a daemon that died is taken over; one that answers is another daemon's.
    struct stat info {};
    // lstat() does not follow links, so a symbolic link at this path is refused even if it leads
    // to a socket.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) return fail(path + " exists and is not a socket");
        FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fail("another line daemon serves " + path);
        ::unlink(path.c_str());
    }
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return fail(std::string("socket: ") + std::strerror(errno));
    // The socket's mode comes from the umask at bind time: 0777 without 0117 leaves 0660, owner
    // and group only. The mask belongs to the whole process, so it is put back straight after.
    const mode_t old_mask = ::umask(0117);
    const int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old_mask);
    if (bound != 0 || ::listen(fd.get(), 16) != 0) return fail(path + ": " + std::strerror(errno));
    return fd;
}

class Daemon final : public LineDaemon {
public:
    Daemon(DaemonOptions options, FileDescriptor listener, std::vector<Port> ports, FileDescriptor signals)
        : options_(std::move(options)), listener_(std::move(listener)), ports_(std::move(ports)),
          signals_(std::move(signals)) {}
    ~Daemon() override {
        ::unlink(options_.socket_path.c_str());
        for (const Port& port : ports_) ::unlink(terminal_link(options_.socket_path, port.number).c_str());
    }

    int run() override;

private:
    void accept_connections();
    void serve_handshake(Handshake& handshake);
    void attach(Port& port, FileDescriptor fd);
    void detach(Port& port);
    void serve_port(Port& port);
    void take_from_node(Port& port);
    void take_from_line(Port& port);
    void take_from_terminal(Port& port);
    Port* port_numbered(int number);

    DaemonOptions options_;
    FileDescriptor listener_;
    std::vector<Port> ports_;
    FileDescriptor signals_;
    std::vector<Handshake> handshakes_;
};

Port* Daemon::port_numbered(int number) {
    // The pointer stays good because ports_ is not resized after construction.
    for (Port& port : ports_)
        if (port.number == number) return &port;
    return nullptr;
}

void Daemon::accept_connections() {
    for (;;) {
        // The listener is non-blocking, so the loop empties the queue of waiting connections and
        // ends on the first error, normally EAGAIN.
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        Handshake handshake;
        handshake.fd.reset(fd);
        handshake.deadline_ms = now_ms() + kHandshakeMs;
        handshakes_.push_back(std::move(handshake));
    }
}

// Gives the port to a node. The caller must have checked that no other node has it, since the old
// client would simply be replaced.
void Daemon::attach(Port& port, FileDescriptor fd) {
    port.client = std::move(fd);
    port.reader = wire::FrameReader();
    port.to_client.clear();
    // What the caller typed while nobody had the line is not the new node's.
    port.to_terminal.clear();
    ::tcflush(port.terminal_slave.get(), TCIOFLUSH);
    // The two plain status bytes must precede any frame, because the node reads them as the answer
    // to its open request. The carrier frame follows at once, so the node needn't wait for a
    // change to learn the state.
    port.to_client.bytes = {wire::kOpenPort, wire::kOpened};
    port.told_carrier = port.line->carrier();
    const std::uint8_t carrier = port.told_carrier ? 1 : 0;
    wire::append_frame(port.to_client.bytes, wire::kCarrier, std::span(&carrier, 1));
    port.to_client.drain(port.client.get(), true);
}

// Touches neither the line nor its DTR. With the client gone, the next take_from_line() sends the
// caller's bytes to the terminal.
void Daemon::detach(Port& port) {
    port.client.reset();
    port.to_client.clear();
}

// Collects the request over as many passes as it takes, then answers it. Except for a successful
// open, the connection is closed afterwards; an unknown operation gets no reply.
void Daemon::serve_handshake(Handshake& handshake) {
    while (handshake.got < sizeof handshake.bytes) {
        ssize_t n = ::recv(handshake.fd.get(), handshake.bytes + handshake.got, sizeof handshake.bytes - handshake.got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            handshake.fd.reset();
            return;
        }
        handshake.got += static_cast<std::size_t>(n);
    }
    const std::uint8_t op = handshake.bytes[0];
    // The port count is 4 or 8, so adding it to '0' gives one digit: 8 ports answer "8Z".
    if (op == wire::kPresence && handshake.bytes[1] == 0) {
        // AX comes back AL first: the number of ports served, then "Z".
        const std::uint8_t reply[2] = {static_cast<std::uint8_t>('0' + options_.ports), 'Z'};
        (void)::send(handshake.fd.get(), reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else if (op == wire::kOpenPort) {
        Port* port = port_numbered(handshake.bytes[1]);
        // A number outside 1 to the port count finds no port and is reported as not served; a port
        // with a client is in use, and that client is left undisturbed.
        std::uint8_t status = port == nullptr ? wire::kNotServed : port->client.valid() ? wire::kInUse : wire::kOpened;
        if (status == wire::kOpened) {
            // The descriptor now belongs to the port. The handshake is left without one, and run()
            // erases it at the end of its handshake step.
            attach(*port, std::move(handshake.fd));
            return;
        }
        const std::uint8_t reply[2] = {wire::kOpenPort, status};
        (void)::send(handshake.fd.get(), reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    handshake.fd.reset();
}

void Daemon::take_from_node(Port& port) {
    std::uint8_t block[8192];
    // Room is checked before each block, not each frame, so the frames of one block can take the
    // queue past the limit. The client is checked again because a frame may detach it.
    while (port.client.valid() && port.line->output_pending() < kLineRoom) {
        ssize_t n = ::recv(port.client.get(), block, sizeof block, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            detach(port);   // the node ended: the call stays up for the next one
            return;
        }
        port.reader.take(std::span(block, static_cast<std::size_t>(n)));
        // One block may hold several frames or only part of one; the reader keeps the remainder
        // for the next block.
        while (auto frame = port.reader.next()) {
            switch (frame->op) {
            case wire::kSend: port.line->write(frame->payload); break;
            case wire::kDiscard: port.line->discard_output(); break;
            case wire::kDtrLow: port.line->set_dtr(false); break;
            case wire::kDtrHigh: port.line->set_dtr(true); break;
            // Returns at once, so frames behind the close are not acted on. Data already written
            // to the line stays queued there.
            case wire::kClosePort: detach(port); return;
            default: break;   // the daemon's own frames are not the node's to send
            }
        }
        // Once the framing is lost, later bytes can't be told apart, so the node is dropped while
        // the call stays up.
        if (port.reader.broken()) {
            detach(port);
            return;
        }
    }
}

void Daemon::take_from_line(Port& port) {
    // Sized to the largest payload, so whatever one read returns fits in a single frame.
    std::uint8_t block[wire::kMaxPayload];
    for (;;) {
        Outbox& reader = port.client.valid() ? port.to_client : port.to_terminal;
        // Tested before reading, so the outbox may exceed the limit by one block; unread bytes
        // wait in the line device.
        if (reader.pending() >= kRelayLimit) return;
        const std::size_t n = port.line->read(block);
        if (n == 0) return;
        if (port.client.valid()) wire::append_frame(port.to_client.bytes, wire::kReceived, std::span(block, n));
        else port.to_terminal.bytes.insert(port.to_terminal.bytes.end(), block, block + n);
    }
}

void Daemon::take_from_terminal(Port& port) {
    std::uint8_t block[4096];
    while (!port.client.valid() && port.line->output_pending() < kLineRoom) {
        ssize_t n = ::read(port.terminal.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        port.line->write(std::span(block, static_cast<std::size_t>(n)));
    }
}

// Moves one port's traffic for this pass. Input for the line is taken before flush() and input
// from it before the drains, so bytes can cross in a single pass.
void Daemon::serve_port(Port& port) {
    port.line->service();
    if (port.client.valid()) {
        take_from_node(port);
        // Checked again because take_from_node() may have detached. The frame is queued ahead of
        // the bytes read from the line below; a drop and return between two passes goes
        // unreported.
        if (port.client.valid() && port.line->carrier() != port.told_carrier) {
            port.told_carrier = port.line->carrier();
            const std::uint8_t carrier = port.told_carrier ? 1 : 0;
            wire::append_frame(port.to_client.bytes, wire::kCarrier, std::span(&carrier, 1));
        }
    } else {
        take_from_terminal(port);
    }
    take_from_line(port);
    port.line->flush();
    if (port.client.valid() && !port.to_client.drain(port.client.get(), true)) detach(port);
    // A failed terminal loses only its queued bytes; the port goes on serving.
    if (!port.to_terminal.drain(port.terminal.get(), false)) port.to_terminal.clear();
}

int Daemon::run() {
    for (;;) {
        // The set is rebuilt each pass since interest depends on the queues. Signals and listener
        // must stay at indexes 0 and 1, which are tested below.
        std::vector<pollfd> fds{{signals_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        std::int64_t deadline = -1;
        for (const Handshake& handshake : handshakes_) {
            fds.push_back({handshake.fd.get(), POLLIN, 0});
            deadline = deadline < 0 ? handshake.deadline_ms : std::min(deadline, handshake.deadline_ms);
        }
        for (const Port& port : ports_) {
            // Must match the choice and limit in take_from_line(); otherwise poll() would keep
            // waking for bytes that are then left unread.
            const Outbox& reader = port.client.valid() ? port.to_client : port.to_terminal;
            const bool line_room = port.line->output_pending() < kLineRoom;
            if (reader.pending() < kRelayLimit && port.line->poll_fd() >= 0) fds.push_back({port.line->poll_fd(), POLLIN, 0});
            // POLLOUT is asked for only with output waiting, as a writable descriptor would end
            // every poll() at once.
            if (port.line->output_pending() > 0 && port.line->output_fd() >= 0)
                fds.push_back({port.line->output_fd(), POLLOUT, 0});
            if (port.client.valid()) {
                short events = line_room ? POLLIN : 0;
                if (port.to_client.pending() > 0) events |= POLLOUT;
                // With no events wanted the descriptor is left out entirely, because poll()
                // reports a hang-up even for an empty mask and would spin.
                if (events) fds.push_back({port.client.get(), events, 0});
            } else {
                short events = line_room ? POLLIN : 0;
                if (port.to_terminal.pending() > 0) events |= POLLOUT;
                if (events) fds.push_back({port.terminal.get(), events, 0});
            }
        }
        // The nearest deadline bounds the wait: 5000 at time 4200 gives 800 ms. A passed one is
        // raised to 0, since a negative timeout means waiting without end.
        const int timeout = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - now_ms()));
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return 1;
        if (fds[0].revents & POLLIN) return 0;
        if (fds[1].revents & POLLIN) accept_connections();
        for (Handshake& handshake : handshakes_) {
            if (handshake.fd.valid()) serve_handshake(handshake);
            // Tested after serving, so a request that has already arrived is honoured even when
            // the deadline has just passed.
            if (handshake.fd.valid() && now_ms() >= handshake.deadline_ms) handshake.fd.reset();
        }
        std::erase_if(handshakes_, [](const Handshake& h) { return !h.fd.valid(); });
        for (Port& port : ports_) serve_port(port);
    }
}

}  // namespace

// The socket path "/run/zq" and port 3 give "/run/zq.COM3".
std::string terminal_link(const std::string& socket_path, int port) { return socket_path + ".COM" + std::to_string(port); }

Result<std::unique_ptr<LineDaemon>, std::string> LineDaemon::start(const DaemonOptions& options,
                                                                   const platform::Clock& clock) {
    if (options.ports != 4 && options.ports != 8) return fail(std::string("the daemon serves 4 or 8 ports"));
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    // These must be blocked before the signalfd can receive them; unblocked, their default action
    // would end the process without the destructor removing the socket and links.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    FileDescriptor signals(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals.valid()) return fail(std::string("signalfd: ") + std::strerror(errno));
    std::vector<Port> ports;
    for (int n = 1; n <= options.ports; ++n) {
        Port port;
        port.number = n;
        auto line = serial::make_line_device(options.lines[static_cast<std::size_t>(n)], clock);
        if (!line) return fail("COM" + std::to_string(n) + ": " + line.error());
        port.line = std::move(*line);
        // Raised once here and afterwards changed only by a node's frames, so the last setting
        // outlives the node that made it.
        port.line->set_dtr(true);
        if (auto opened = open_terminal(port, terminal_link(options.socket_path, n)); !opened)
            return fail("COM" + std::to_string(n) + ": " + opened.error());
        ports.push_back(std::move(port));
    }
    auto listener = listen_on(options.socket_path);
    if (!listener) return fail(listener.error());
    return std::unique_ptr<LineDaemon>(new Daemon(options, std::move(*listener), std::move(ports), std::move(signals)));
}

}  // namespace zq::zqcommd
