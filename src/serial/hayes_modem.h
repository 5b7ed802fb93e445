#pragma once
// A Hayes-style modem between the board (the terminal side, as over a serial cable) and a
// network caller (the line side). It does no I/O: bytes and events come in through its
// methods, and what it sends or asks of the transport goes out through a ModemLink. Timers
// (rings, the escape guard time, the dial time-out) run off an injected clock; the owner calls
// tick() when next_deadline_ms() is reached.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "serial/modem_command.h"

namespace zq::platform {
class Clock;
}

namespace zq::serial {

// What the modem asks of the transport that carries the calls.
class ModemLink {
public:
    virtual ~ModemLink() = default;
    // Bytes for the board: result codes, command echo, and the caller's data while online.
    virtual void to_terminal(std::span<const std::uint8_t> bytes) = 0;
    // The board's data for the caller while online.
    virtual void to_caller(std::span<const std::uint8_t> bytes) = 0;
    // Take the ringing caller on (start talking to it).
    virtual void answer_call() = 0;
    // Drop the caller, the ringing caller or the call being dialled.
    virtual void end_call() = 0;
    // Start a connection to target; the transport reports back through dial_result().
    virtual void dial(const DialTarget& target) = 0;
};

enum class ModemState {
    Idle,           // on hook, command mode, no caller
    Ringing,        // a caller waits; RING every ring period until answered (S0 or ATA)
    OffHook,        // ATH1: the line is busy, command mode
    Dialing,        // ATD handed to the transport; waiting for its result, a key, or S7
    Online,         // carrier up, data passes both ways, watching for the escape sequence
    OnlineCommand,  // carrier up after the escape: commands accepted, caller's data dropped; ATO resumes
};

enum class DialResult { Connected, Busy, NoAnswer, Failed };

// Numbered as the Hayes result codes.
enum class ModemResult { Ok = 0, Connect = 1, Ring = 2, NoCarrier = 3, Error = 4, Busy = 7, NoAnswer = 8 };

class HayesModem {
public:
    static constexpr std::int64_t kRingPeriodMs = 6000;
    // After a caller hangs up, the board's bytes are dropped until it drops DTR or pauses this long.
    static constexpr std::int64_t kQuietAfterCallMs = 2000;

    HayesModem(ModemLink& link, const platform::Clock& clock);

    // Bytes the board sends: commands in command mode, the caller's data when online. They are
    // ignored while DTR is low (unless &D0), and right after a caller hung up: text the board
    // was still sending to the caller must not be read as commands.
    void from_terminal(std::span<const std::uint8_t> bytes);
    // Bytes the caller sends.
    void from_caller(std::span<const std::uint8_t> bytes);
    // A caller arrived. True when it rings; false when the line is busy and the transport
    // should tell the caller so and close it.
    bool incoming_call();
    // Whether a caller arriving now would ring.
    bool can_ring() const { return state_ == ModemState::Idle && (dtr_ || dtr_mode_ == 0); }
    // The caller (or the dialled peer) went away.
    void caller_hung_up();
    void dial_result(DialResult result);
    void set_dtr(bool raised);
    // Runs timers that are due.
    void tick();
    // The next time tick() has work, or nullopt when no timer runs.
    std::optional<std::int64_t> next_deadline_ms() const;

    // The rate reported in CONNECT results.
    void set_connect_rate(std::uint32_t rate) { connect_rate_ = rate; }
    // DCD as the board sees it (&C0 holds it up).
    bool carrier() const;
    // A call is up, whatever &C says.
    bool connected() const { return state_ == ModemState::Online || state_ == ModemState::OnlineCommand; }
    ModemState state() const { return state_; }
    std::uint8_t register_value(int number) const { return registers_[static_cast<std::size_t>(number & 0xFF)]; }

private:
    enum class Event {
        CallArrived, CallerGone, DtrDropped, RingDue, Answer, HangUp, GoOffHook, ReturnOnline,
        EscapeSeen, Dial, DialConnected, DialBusy, DialNoAnswer, DialFailed, DialAborted, Reset,
    };

    void handle(Event event);
    void enter_online();
    void reset_settings();
    void command_byte(std::uint8_t byte);
    // t is the time of the whole write the byte came in: the guard time is far longer than a write.
    void online_byte(std::uint8_t byte, std::int64_t t);
    void execute_line(const std::string& line);
    // Runs one command; false stops the rest of the line (an error, or a command that ends it).
    bool execute(const ModemCommand& command, bool& result_sent);
    void result(ModemResult code);
    void send_text(std::string_view text);
    void ring();
    std::int64_t now() const;
    std::int64_t guard_ms() const { return registers_[12] * 20; }

    ModemLink& link_;
    const platform::Clock& clock_;
    ModemState state_ = ModemState::Idle;
    std::array<std::uint8_t, 256> registers_{};
    bool echo_ = true;
    bool verbose_ = true;
    bool quiet_ = false;
    int result_level_ = 4;   // X
    int carrier_mode_ = 1;   // &C
    int dtr_mode_ = 2;       // &D
    bool dtr_ = true;
    std::uint32_t connect_rate_ = 38400;

    // Command line assembly: waiting for "A", then "T" or "/", then the text up to S3.
    enum class Prefix { WantA, WantT, Line } prefix_ = Prefix::WantA;
    std::string line_;
    bool line_overflow_ = false;
    std::string last_line_;

    std::optional<DialTarget> pending_dial_;
    std::int64_t ring_due_ms_ = 0;
    std::int64_t dial_deadline_ms_ = 0;
    std::int64_t last_data_ms_ = 0;
    std::int64_t last_escape_ms_ = 0;
    int escape_count_ = 0;
    bool after_call_ = false;        // the caller hung up; dropping the board's bytes
    std::int64_t last_terminal_ms_ = 0;
};

}  // namespace zq::serial
