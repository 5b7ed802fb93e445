#pragma once
// A caller's line over TCP: a listening socket with the built-in modem in front of it, so the
// board drives it with AT commands and sees RING, CONNECT and carrier as with a real modem.
// In telnet form the connection speaks telnet (negotiation, IAC, line ends); in raw form bytes
// pass unchanged. One call at a time: a caller arriving while a call is up (or while the board
// keeps DTR low or the modem off hook) is told BUSY and closed.
//
// Callers arriving while the line is free wait their turn, connected but not rung, and are rung
// one at a time, oldest first, once they have stayed kArrivalMs: connections that close at once
// (port scanners, health checks) are let go without a ring and cost the board nothing.
//
// After a call, and whenever the board drops DTR, the board is hanging up and setting the modem
// up again; its sequence restarts on every RING and drops DTR, which would hang up a caller the
// modem answered meanwhile. A waiting caller is therefore rung only once the board has left the
// line alone for kSettleMs with DTR up, as a caller on a phone line would simply hear it ring
// until the modem answers.
//
// poll_fd() is an epoll descriptor over the listener, the connection, the modem's timer and a
// wake-up for bytes already waiting, so one poll() of the node wakes for callers, data,
// hang-ups, rings and flushes alike; service() then does the work without blocking. The modem's
// timers follow CLOCK_MONOTONIC, the time base of the system clock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "serial/file_descriptor.h"
#include "serial/hayes_modem.h"
#include "serial/line_device.h"
#include "serial/telnet_codec.h"

namespace zq::serial {

enum class LineProtocol { Telnet, Raw };

class SocketLine final : public LineDevice, private ModemLink, private TelnetSink {
public:
    // Listens on host:port (port 0 picks a free one, see local_port()).
    static Result<std::unique_ptr<SocketLine>, std::string> listen(LineProtocol protocol, const std::string& host,
                                                                   std::uint16_t port, const platform::Clock& clock);
    ~SocketLine() override;

    int poll_fd() const override { return epoll_.get(); }
    void service() override;
    std::size_t read(std::span<std::uint8_t> out) override;
    void write(std::span<const std::uint8_t> data) override;
    bool flush() override;
    std::size_t output_pending() const override { return output_.size() - output_sent_; }
    int output_fd() const override { return state_ == Connection::Up ? connection_.get() : -1; }
    void discard_output() override;
    bool carrier() const override { return modem_.carrier(); }
    void set_dtr(bool raised) override;
    void set_rate(std::uint32_t bits_per_second) override;
    void send_break() override;

    std::uint16_t local_port() const { return local_port_; }
    const HayesModem& modem() const { return modem_; }

    // Board-side input kept before reading stops (the rest waits in the kernel).
    static constexpr std::size_t kInputLimit = 64 * 1024;
    // Longer than any pause in the board's hang-up and modem set-up.
    static constexpr std::int64_t kSettleMs = 3000;
    // A new connection is rung once it has stayed this long.
    static constexpr std::int64_t kArrivalMs = 250;
    // Callers waiting for their ring; beyond this the line counts as busy.
    static constexpr std::size_t kMaxArrivals = 16;

private:
    enum class Connection {
        None,       // no socket (callers may be waiting in arrivals_)
        Ringing,    // rung, the modem has not answered; its data is dropped
        Dialing,    // a connect() in progress for ATD
        Up,         // talking
    };

    SocketLine(LineProtocol protocol, const platform::Clock& clock);

    // ModemLink
    void to_terminal(std::span<const std::uint8_t> bytes) override;
    void to_caller(std::span<const std::uint8_t> bytes) override;
    void answer_call() override;
    void end_call() override;
    void dial(const DialTarget& target) override;
    // TelnetSink
    void on_data(std::span<const std::uint8_t> bytes) override;
    void on_send(std::span<const std::uint8_t> bytes) override;

    void accept_callers();
    bool line_busy() const;
    void refuse_connection();
    void board_active();
    bool settled() const;
    void ring_next_arrival();
    bool drop_arrival(int fd);
    void refuse_arrivals();
    void refuse(FileDescriptor caller);
    void drain_lingering(int fd);
    void expire_lingering();
    void read_connection();
    std::size_t input_room() const;
    void finish_dial();
    void close_connection();
    void queue_wire(std::span<const std::uint8_t> bytes);
    void update_interest();
    void update_wake();
    void arm_timer();

    // Accepted callers not rung yet, nothing read from them; oldest first.
    struct Arrival {
        FileDescriptor socket;
        std::int64_t since_ms;
    };

    // Refused callers, kept until they have read the BUSY text and closed, or their time is up.
    struct Lingering {
        FileDescriptor socket;
        std::int64_t until_ms;
    };

    LineProtocol protocol_;
    const platform::Clock& clock_;
    HayesModem modem_;
    std::unique_ptr<TelnetCodec> codec_;
    FileDescriptor listener_, connection_, epoll_, timer_, wake_;
    std::uint16_t local_port_ = 0;
    Connection state_ = Connection::None;
    std::vector<std::uint8_t> input_;
    std::size_t input_read_ = 0;
    std::vector<std::uint8_t> output_;
    std::size_t output_sent_ = 0;
    bool peer_gone_ = false;                 // a send failed; the modem hears of it in service()
    std::optional<DialResult> dial_result_;  // a dial that failed at once, reported in service()
    bool wake_signalled_ = false;
    std::uint32_t interest_ = 0;             // epoll events asked for on the connection
    std::int64_t timer_armed_ms_ = -1;
    std::vector<Arrival> arrivals_;
    std::vector<Lingering> lingering_;
    bool dtr_ = true;
    bool settling_ = false;                  // the board is hanging up or setting the modem up
    std::int64_t last_board_ms_ = 0;         // the board's last write, DTR or rate change
};

}  // namespace zq::serial
