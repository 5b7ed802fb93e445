/*
 * Joins a modem to TCP, with one call at a time on connection_ and state_ saying how far it has
 * got. service() takes events from one epoll set, reports what was left for it in peer_gone_ and
 * dial_result_, rings the next waiting caller, and then brings epoll interest, timer and wake
 * descriptor up to date. Bytes from the caller pass through codec_, if there is one, to modem_;
 * to_terminal() fills input_, which read() empties. In the other direction write() feeds modem_,
 * to_caller() queues into output_, and flush() sends it. New callers wait in arrivals_, and
 * refused ones stay briefly in lingering_.
 */
#include "serial/socket_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace zq::serial {
namespace {

// Serves as two thresholds: write() sends at once when this much is pending, and queue_wire()
// drops the sent part of the queue only beyond it.
constexpr std::size_t kFlushBatch = 4096;
constexpr int kAcceptBatch = 64;
constexpr std::size_t kMaxLingering = 8;
constexpr std::int64_t kLingerMs = 2000;
constexpr char kBusyText[] = "BUSY\r\n";

// Switches off Nagle's algorithm, so that small pieces such as single echoed characters are not
// held back until earlier data is acknowledged.
void set_no_delay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool epoll_add(int epoll, int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

DialResult dial_error(int error) {
    if (error == ECONNREFUSED) return DialResult::Busy;
    if (error == ETIMEDOUT) return DialResult::NoAnswer;
    return DialResult::Failed;
}

// A connection whose caller closed it before it was even taken.
bool closed_already(int fd) {
    char byte;
    // Peeking leaves the byte in the socket for the later read. A result of 0 means the other side
    // has finished sending, while EAGAIN means the caller is connected and merely silent.
    ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Frees the getaddrinfo() result on every way out of the function, including the early returns;
// after a failed lookup the list is still null and nothing is freed.
struct AddressList {
    addrinfo* list = nullptr;
    ~AddressList() {
        if (list) ::freeaddrinfo(list);
    }
};

}  // namespace

SocketLine::SocketLine(LineProtocol protocol, const platform::Clock& clock)
    : protocol_(protocol), clock_(clock), modem_(*this, clock) {}

SocketLine::~SocketLine() = default;

Result<std::unique_ptr<SocketLine>, std::string> SocketLine::listen(LineProtocol protocol, const std::string& host,
                                                                    std::uint16_t port,
                                                                    const platform::Clock& clock) {
    std::unique_ptr<SocketLine> line(new SocketLine(protocol, clock));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    AddressList addresses;
    std::string service = std::to_string(port);
    if (int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.list); error != 0)
        return fail(std::string("cannot resolve ") + host + ": " + ::gai_strerror(error));
    // Only the first address of the lookup is used, so a host name with several addresses is
    // listened on at one of them.
    const addrinfo& address = *addresses.list;
    line->listener_.reset(::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!line->listener_.valid()) return fail(std::string("socket: ") + std::strerror(errno));
    int on = 1;
    ::setsockopt(line->listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(line->listener_.get(), address.ai_addr, address.ai_addrlen) != 0 ||
        ::listen(line->listener_.get(), SOMAXCONN) != 0)
        return fail("cannot listen on " + host + ":" + service + ": " + std::strerror(errno));
    // The port is read back from the socket because port 0 lets the kernel choose one, and
    // local_port_ has to hold the real number.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(line->listener_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    line->local_port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    line->epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    line->timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    line->wake_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!line->epoll_.valid() || !line->timer_.valid() || !line->wake_.valid() ||
        !epoll_add(line->epoll_.get(), line->listener_.get(), EPOLLIN) ||
        !epoll_add(line->epoll_.get(), line->timer_.get(), EPOLLIN) ||
        !epoll_add(line->epoll_.get(), line->wake_.get(), EPOLLIN))
        return fail(std::string("cannot set up the line's poll set: ") + std::strerror(errno));
    return line;
}

void SocketLine::service() {
    epoll_event events[64];
    // The zero timeout means this never blocks; waiting is left to whoever calls service(). Events
    // beyond the 64 are not lost, since the set is level-triggered and reports them again next
    // time.
    int count = ::epoll_wait(epoll_.get(), events, 64, 0);
    for (int i = 0; i < count; ++i) {
        int fd = events[i].data.fd;
        std::uint32_t what = events[i].events;
        if (fd == listener_.get()) {
            accept_callers();
        } else if (fd == connection_.get() && connection_.valid()) {
            if (state_ == Connection::Dialing) {
                finish_dial();
            } else {
                if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) read_connection();
                // read_connection() may just have closed the connection, so it is checked again
                // before sending.
                if (connection_.valid() && (what & EPOLLOUT)) flush();
            }
        } else if (fd == timer_.get()) {
            std::uint64_t expirations;
            while (::read(timer_.get(), &expirations, sizeof expirations) > 0) {}
            // The timer is one-shot and has now fired. Forgetting the armed time makes arm_timer()
            // set it again even if the deadline comes out the same.
            timer_armed_ms_ = -1;
        } else if (fd != wake_.get() && !drop_arrival(fd)) {
            drain_lingering(fd);
        }
    }
    // flush() only sets this flag, because it can run in the middle of write() or end_call(); the
    // connection is closed here, outside those calls. If no call is up or ringing any more, the
    // news is dropped.
    if (peer_gone_) {
        peer_gone_ = false;
        if (state_ == Connection::Up || state_ == Connection::Ringing) {
            close_connection();
            modem_.caller_hung_up();
        }
    }
    if (dial_result_) {
        // Copied and cleared before the modem is told, so that a result stored by a new dial()
        // during that call is not wiped out.
        DialResult result = *dial_result_;
        dial_result_.reset();
        modem_.dial_result(result);
    }
    // Ringing comes after the hang-ups above, so a call that ended in this round makes way for the
    // next caller. The three updates come last because they are worked out from the state that all
    // the earlier steps leave behind.
    ring_next_arrival();
    modem_.tick();
    expire_lingering();
    update_interest();
    arm_timer();
    update_wake();
}

void SocketLine::accept_callers() {
    // The limit keeps a rush of callers from holding up the current call; the listener stays
    // readable, so the rest are taken in the next round.
    for (int i = 0; i < kAcceptBatch; ++i) {
        FileDescriptor caller(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!caller.valid()) return;
        if (closed_already(caller.get())) continue;
        set_no_delay(caller.get());
        // Waiting callers are watched for hang-up only. What they type stays in the kernel until
        // the call is answered.
        if (line_busy() || arrivals_.size() >= kMaxArrivals ||
            !epoll_add(epoll_.get(), caller.get(), EPOLLRDHUP)) {
            refuse(std::move(caller));
            continue;
        }
        arrivals_.push_back(Arrival{std::move(caller), clock_.monotonic_ms()});
    }
}

// A call is up, or the modem would not answer (DTR low: a local session or a hang-up; off hook).
bool SocketLine::line_busy() const {
    // Ringing does not count as busy, so callers who arrive during it queue up in arrivals_.
    if (state_ == Connection::Up || state_ == Connection::Dialing) return true;
    return state_ == Connection::None && !modem_.can_ring();
}

void SocketLine::refuse_connection() {
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection_.get(), nullptr);
    // The socket has to be out of the epoll set by now, since refuse() adds it again with other
    // events and adding a registered descriptor fails.
    FileDescriptor caller = std::move(connection_);
    state_ = Connection::None;
    interest_ = 0;
    refuse(std::move(caller));
}

void SocketLine::board_active() { last_board_ms_ = clock_.monotonic_ms(); }

// The board counts as settled when DTR is up and it has neither written, changed DTR nor set the
// rate for kSettleMs.
bool SocketLine::settled() const { return dtr_ && clock_.monotonic_ms() - last_board_ms_ >= kSettleMs; }

// Moves the oldest waiting caller onto the line. It must have waited kArrivalMs, and after a
// finished call or a DTR drop the board must also have settled, or the ring could reach a modem
// still being set up.
void SocketLine::ring_next_arrival() {
    if (state_ != Connection::None || arrivals_.empty()) return;
    if (settling_ && !settled()) return;
    if (clock_.monotonic_ms() - arrivals_.front().since_ms < kArrivalMs) return;
    connection_ = std::move(arrivals_.front().socket);
    arrivals_.erase(arrivals_.begin());
    interest_ = EPOLLRDHUP;   // as it was added
    settling_ = false;
    state_ = Connection::Ringing;
    // The line may have gone off hook meanwhile.
    if (!modem_.incoming_call()) refuse_connection();
}

// A waiting caller that hung up is let go at once; false when fd is no waiting caller.
bool SocketLine::drop_arrival(int fd) {
    auto found = std::find_if(arrivals_.begin(), arrivals_.end(),
                              [&](const Arrival& a) { return a.socket.get() == fd; });
    if (found == arrivals_.end()) return false;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
    arrivals_.erase(found);
    return true;
}

// A call is up: the callers still waiting find the line busy.
void SocketLine::refuse_arrivals() {
    for (Arrival& arrival : arrivals_) {
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, arrival.socket.get(), nullptr);
        refuse(std::move(arrival.socket));
    }
    arrivals_.clear();
}

// The refused caller is told why and then given a moment to read it: closing a socket with
// unread input resets it, and a reset can destroy the text before the caller sees it.
void SocketLine::refuse(FileDescriptor caller) {
    ::send(caller.get(), kBusyText, sizeof kBusyText - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(caller.get(), SHUT_WR);
    // With the list full the caller gets no such moment: its descriptor goes out of scope here.
    if (lingering_.size() >= kMaxLingering) return;
    if (!epoll_add(epoll_.get(), caller.get(), EPOLLIN | EPOLLRDHUP)) return;
    lingering_.push_back(Lingering{std::move(caller), clock_.monotonic_ms() + kLingerMs});
}

void SocketLine::drain_lingering(int fd) {
    auto found = std::find_if(lingering_.begin(), lingering_.end(),
                              [&](const Lingering& l) { return l.socket.get() == fd; });
    if (found == lingering_.end()) return;
    std::uint8_t junk[1024];
    // Input is thrown away until the socket runs dry, which keeps the entry for more, or until the
    // caller closes or an error occurs, which removes it. expire_lingering() ends the wait for
    // callers who never close.
    while (true) {
        ssize_t n = ::recv(fd, junk, sizeof junk, 0);
        if (n > 0) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
    lingering_.erase(found);
}

void SocketLine::expire_lingering() {
    std::int64_t now = clock_.monotonic_ms();
    std::erase_if(lingering_, [&](const Lingering& l) {
        if (now < l.until_ms) return false;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, l.socket.get(), nullptr);
        return true;
    });
}

void SocketLine::read_connection() {
    if (state_ == Connection::Ringing) {
        // Nothing is read before the answer; only a caller giving up matters.
        peer_gone_ = true;
        return;
    }
    // Only as much as the board's input has room for: the rest stays with the kernel, whose
    // flow control then slows the caller down. Telnet never turns a byte into more than one.
    std::uint8_t buffer[4096];
    // State and room are checked on every pass, because handling the bytes can end the call or
    // fill the input. With 100 bytes of room left, at most 100 are taken from the socket.
    while (state_ == Connection::Up && input_room() > 0) {
        ssize_t n = ::recv(connection_.get(), buffer, std::min(sizeof buffer, input_room()), 0);
        if (n > 0) {
            std::span<const std::uint8_t> received(buffer, static_cast<std::size_t>(n));
            if (codec_) codec_->feed(received);
            else modem_.from_caller(received);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        // Reached when the caller closed or the socket failed. The connection is gone before the
        // modem hears of it, so the modem finds the line already free.
        close_connection();
        modem_.caller_hung_up();
        return;
    }
}

std::size_t SocketLine::read(std::span<std::uint8_t> out) {
    std::size_t available = input_.size() - input_read_;
    std::size_t n = std::min(available, out.size());
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(input_read_), n, out.begin());
    input_read_ += n;
    if (input_read_ == input_.size()) {
        input_.clear();
        input_read_ = 0;
    } else if (input_read_ > kInputLimit / 2) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(input_read_));
        input_read_ = 0;
    }
    if (n > 0) {
        // Reading makes room, which may turn EPOLLIN back on after a full buffer had switched it
        // off.
        update_interest();
        update_wake();
    }
    return n;
}

void SocketLine::write(std::span<const std::uint8_t> data) {
    if (!data.empty()) board_active();
    modem_.from_terminal(data);
    // Smaller amounts are not sent here: update_interest() asks for EPOLLOUT while output is
    // pending, and service() then flushes.
    if (output_pending() >= kFlushBatch) flush();
    update_interest();
    arm_timer();
    update_wake();
}

// Sends as much as the kernel takes without blocking and returns true when nothing is left.
// Outside a call the queue is discarded, which also counts as done.
bool SocketLine::flush() {
    if (state_ != Connection::Up) {
        output_.clear();
        output_sent_ = 0;
        return true;
    }
    while (output_sent_ < output_.size()) {
        ssize_t n = ::send(connection_.get(), output_.data() + output_sent_, output_.size() - output_sent_,
                           MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            output_sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The caller is gone; what was queued for it goes nowhere.
        peer_gone_ = true;
        // Counting everything as sent empties the queue below, so nobody goes on waiting for
        // output that can no longer leave.
        output_sent_ = output_.size();
    }
    if (output_sent_ == output_.size()) {
        output_.clear();
        output_sent_ = 0;
    }
    update_interest();
    update_wake();
    return output_pending() == 0;
}

void SocketLine::discard_output() {
    output_.clear();
    output_sent_ = 0;
    update_interest();
}

void SocketLine::set_dtr(bool raised) {
    board_active();
    if (!raised) {
        settling_ = true;
        // A caller still ringing waits for the modem to be set up again instead of being
        // answered just before the board resets it.
        if (state_ == Connection::Ringing) {
            modem_.caller_hung_up();
            // The caller goes back to the front with its arrival time set back by kArrivalMs, so
            // it keeps its turn and has only the settling left to wait for. Its epoll registration
            // is kept, as waiting and ringing callers are watched for the same event.
            arrivals_.insert(arrivals_.begin(), Arrival{std::move(connection_), clock_.monotonic_ms() - kArrivalMs});
            state_ = Connection::None;
            interest_ = 0;
        }
    }
    dtr_ = raised;
    modem_.set_dtr(raised);
    update_interest();
    arm_timer();
    update_wake();
}

void SocketLine::set_rate(std::uint32_t bits_per_second) {
    board_active();
    modem_.set_connect_rate(bits_per_second);
}

void SocketLine::send_break() {
    if (state_ == Connection::Up && codec_) codec_->send_break();
}

std::size_t SocketLine::input_room() const {
    // The inner minimum keeps the unsigned subtraction from wrapping if input_ ever holds more
    // than the limit; the room is then 0.
    return kInputLimit - std::min(kInputLimit, input_.size() - input_read_);
}

// The caller's data always fits (it is read only as far as there is room); only the modem's own
// answers to a board that writes commands and never reads could be cut here.
void SocketLine::to_terminal(std::span<const std::uint8_t> bytes) {
    std::size_t n = std::min(input_room(), bytes.size());
    input_.insert(input_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

void SocketLine::to_caller(std::span<const std::uint8_t> bytes) {
    if (state_ != Connection::Up) return;
    if (codec_) codec_->send(bytes);
    else queue_wire(bytes);
}

void SocketLine::on_data(std::span<const std::uint8_t> bytes) { modem_.from_caller(bytes); }

void SocketLine::on_send(std::span<const std::uint8_t> bytes) { queue_wire(bytes); }

// The driver waits before the queue grows past its transmit ring, so nothing is cut here.
void SocketLine::queue_wire(std::span<const std::uint8_t> bytes) {
    // Compacts only when the sent part is the larger one, so fewer bytes are moved than are freed.
    // With 10000 queued, 6000 sent triggers it and 4500 does not.
    if (output_sent_ > kFlushBatch && output_sent_ * 2 > output_.size()) {
        output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(output_sent_));
        output_sent_ = 0;
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

// The socket has been in the epoll set since it arrived, so only its interest changes here. The
// answering side takes the telnet server role, while finish_dial() takes the client role.
void SocketLine::answer_call() {
    state_ = Connection::Up;
    refuse_arrivals();
    if (protocol_ == LineProtocol::Telnet) {
        codec_ = std::make_unique<TelnetCodec>(static_cast<TelnetSink&>(*this), TelnetRole::Server);
        codec_->start();
    }
    update_interest();
}

void SocketLine::end_call() {
    // One attempt without blocking: whatever the kernel does not accept now is discarded by
    // close_connection().
    if (state_ == Connection::Up) flush();
    close_connection();
}

void SocketLine::close_connection() {
    // The board hangs up and sets the modem up again after every call.
    if (state_ == Connection::Up) settling_ = true;
    // This has to come before the reset, because epoll_ctl() needs the descriptor while it is
    // still open.
    if (connection_.valid()) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection_.get(), nullptr);
    connection_.reset();
    codec_.reset();
    state_ = Connection::None;
    interest_ = 0;
    output_.clear();
    output_sent_ = 0;
}

// Starts the connection without calling back into the modem. A failure known at once is left in
// dial_result_, where it makes the wake descriptor readable and service() delivers it; otherwise
// finish_dial() reports the outcome.
void SocketLine::dial(const DialTarget& target) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList addresses;
    std::string service = std::to_string(target.port);
    if (state_ != Connection::None ||
        ::getaddrinfo(target.host.c_str(), service.c_str(), &hints, &addresses.list) != 0) {
        dial_result_ = DialResult::Failed;
        return;
    }
    const addrinfo& address = *addresses.list;
    FileDescriptor socket(::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        dial_result_ = DialResult::Failed;
        return;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect. One that succeeds immediately
    // takes the same path, since its socket is writable right away.
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        dial_result_ = dial_error(errno);
        return;
    }
    connection_ = std::move(socket);
    state_ = Connection::Dialing;
    interest_ = EPOLLOUT;
    epoll_add(epoll_.get(), connection_.get(), interest_);
}

void SocketLine::finish_dial() {
    int error = 0;
    socklen_t length = sizeof error;
    // The socket becomes writable whether the connect succeeded or failed; SO_ERROR tells which.
    if (::getsockopt(connection_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        close_connection();
        modem_.dial_result(dial_error(error));
        return;
    }
    set_no_delay(connection_.get());
    state_ = Connection::Up;
    refuse_arrivals();
    if (protocol_ == LineProtocol::Telnet) {
        codec_ = std::make_unique<TelnetCodec>(static_cast<TelnetSink&>(*this), TelnetRole::Client);
        codec_->start();
    }
    // Reported last, when state_ and codec_ are ready to carry data. The interest still stands at
    // EPOLLOUT from dialing until service() updates it after its event loop.
    modem_.dial_result(DialResult::Connected);
}

void SocketLine::update_interest() {
    if (!connection_.valid()) return;
    std::uint32_t want = 0;
    switch (state_) {
        case Connection::None: return;
        case Connection::Ringing: want = EPOLLRDHUP; break;
        case Connection::Dialing: want = EPOLLOUT; break;
        case Connection::Up:
            // With the input full, hang-ups are ignored too: the set is level-triggered, so an
            // event that read_connection() cannot handle yet would wake the waiter over and over.
            if (input_room() > 0) want |= EPOLLIN | EPOLLRDHUP;
            if (output_pending() > 0) want |= EPOLLOUT;
            break;
    }
    // interest_ must match what epoll holds for the connection, or a needed change would be
    // skipped here.
    if (want == interest_) return;
    epoll_event event{};
    event.events = want;
    event.data.fd = connection_.get();
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, connection_.get(), &event);
    interest_ = want;
}

// The wake descriptor is readable while the board has bytes to read or news to hear.
void SocketLine::update_wake() {
    bool want = input_.size() > input_read_ || peer_gone_ || dial_result_.has_value();
    // The eventfd is touched only on a change, so its counter is 0 or 1 and a single read clears
    // it.
    if (want == wake_signalled_) return;
    std::uint64_t value = 1;
    if (want) {
        [[maybe_unused]] auto n = ::write(wake_.get(), &value, sizeof value);
    } else {
        [[maybe_unused]] auto n = ::read(wake_.get(), &value, sizeof value);
    }
    wake_signalled_ = want;
}

void SocketLine::arm_timer() {
    std::optional<std::int64_t> deadline = modem_.next_deadline_ms();
    // The next waiting caller's ring; while DTR is low it waits for DTR instead.
    if (state_ == Connection::None && !arrivals_.empty() && (dtr_ || !settling_)) {
        std::int64_t ring_at = arrivals_.front().since_ms + kArrivalMs;
        // Both waits must be over, so the later of the two counts.
        if (settling_) ring_at = std::max(ring_at, last_board_ms_ + kSettleMs);
        if (!deadline || ring_at < *deadline) deadline = ring_at;
    }
    for (const Lingering& l : lingering_)
        if (!deadline || l.until_ms < *deadline) deadline = l.until_ms;
    // A zero time would disarm the timer, so a real deadline is raised to at least 1 and -1 stands
    // for none. A deadline of 2500 becomes 2 s and 500,000,000 ns. The time is absolute, so clock_
    // has to share the time base of CLOCK_MONOTONIC, and a deadline already past fires at once.
    std::int64_t at = deadline ? std::max<std::int64_t>(*deadline, 1) : -1;
    if (at == timer_armed_ms_) return;
    itimerspec when{};
    if (at > 0) {
        when.it_value.tv_sec = at / 1000;
        when.it_value.tv_nsec = (at % 1000) * 1'000'000;
    }
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    timer_armed_ms_ = at;
}

}  // namespace zq::serial
