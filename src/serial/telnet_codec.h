#pragma once
// The telnet side of a network caller: option negotiation (BINARY both ways, SGA, and ECHO from
// this end; everything else refused), IAC escaping, and the NVT end-of-line forms for a client
// that stays out of binary mode. Bytes go in through feed() and send(); what the board should
// see and what goes on the wire come out through a TelnetSink. State is kept across calls, so
// a sequence split between two reads is understood.
#include <cstdint>
#include <span>

struct telnet_t;
union telnet_event_t;

namespace zq::serial {

class TelnetSink {
public:
    virtual ~TelnetSink() = default;
    // Caller's data for the board, telnet commands removed.
    virtual void on_data(std::span<const std::uint8_t> bytes) = 0;
    // Bytes for the wire.
    virtual void on_send(std::span<const std::uint8_t> bytes) = 0;
};

// Which end of the connection this is: the board answering a caller echoes for it; the board
// dialling out lets the far end echo.
enum class TelnetRole { Server, Client };

class TelnetCodec {
public:
    explicit TelnetCodec(TelnetSink& sink, TelnetRole role = TelnetRole::Server);
    ~TelnetCodec();
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // Sends this end's opening offers.
    void start();
    // Bytes received from the client.
    void feed(std::span<const std::uint8_t> bytes);
    // Board data for the client.
    void send(std::span<const std::uint8_t> bytes);
    // A telnet BREAK, the network form of a line break.
    void send_break();

    bool binary_from_client() const { return binary_in_; }
    bool binary_to_client() const { return binary_out_; }

private:
    static void on_event(telnet_t* telnet, telnet_event_t* event, void* user_data);
    void handle(telnet_event_t& event);
    void received(std::span<const std::uint8_t> bytes);

    TelnetSink& sink_;
    TelnetRole role_;
    telnet_t* telnet_ = nullptr;
    bool binary_in_ = false;
    bool binary_out_ = false;
    bool after_cr_ = false;   // the last data byte was CR (a NUL or LF after it is part of the line end)

    // Subnegotiations are cut to kSubnegotiationLimit bytes before the library sees them, so
    // a client cannot make it buffer more. This follows just enough of the stream to know
    // where a subnegotiation's payload is.
    enum class Scan {
        Data,         // ordinary bytes
        Command,      // after IAC
        Option,       // after IAC WILL/WONT/DO/DONT: the option byte
        SubOption,    // after IAC SB: the option byte
        Sub,          // payload of a subnegotiation
        SubCommand,   // after IAC inside the payload
    };
    static constexpr std::size_t kSubnegotiationLimit = 512;
    Scan scan_ = Scan::Data;
    std::size_t sub_length_ = 0;
};

}  // namespace zq::serial
