/*
 * Translates between a telnet byte stream and plain data around a libtelnet state machine. Wire
 * bytes enter through feed(), which trims oversized subnegotiations before the library sees them;
 * outgoing data enters through send(). The library reports back through on_event() before either
 * call returns, and handle() sends data on by way of received() and wire bytes straight to the
 * sink. Negotiation events flip binary_in_ and binary_out_, which decide whether that direction's
 * line ends are converted.
 */
#include "serial/telnet_codec.h"

#include <libtelnet.h>

#include <vector>

namespace zq::serial {
namespace {

// Each row gives the option, the answer for this end and the answer to the far end's offer.
// libtelnet keeps the pointer, not a copy, so the table must outlive the codec.
constexpr telnet_telopt_t kServerOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    // The board echoes what the caller types, so the client must not.
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

constexpr telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

std::span<const std::uint8_t> as_bytes(const char* buffer, std::size_t size) {
    return {reinterpret_cast<const std::uint8_t*>(buffer), size};
}

}  // namespace

TelnetCodec::TelnetCodec(TelnetSink& sink, TelnetRole role)
    : sink_(sink),
      role_(role),
      telnet_(telnet_init(role == TelnetRole::Server ? kServerOptions : kClientOptions, &on_event, 0, this)) {}

TelnetCodec::~TelnetCodec() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetCodec::start() {
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    if (role_ == TelnetRole::Client) return;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
}

void TelnetCodec::send_break() { telnet_iac(telnet_, TELNET_BREAK); }

void TelnetCodec::feed(std::span<const std::uint8_t> bytes) {
    std::vector<char> kept;
    // The extra byte is for an IAC held back at the end of the previous call: a one-byte read of
    // SE then yields two bytes, IAC SE.
    kept.reserve(bytes.size() + 1);
    for (std::uint8_t byte : bytes) {
        switch (scan_) {
            case Scan::Data:
                if (byte == TELNET_IAC) scan_ = Scan::Command;
                break;
            case Scan::Command:
                if (byte == TELNET_SB) scan_ = Scan::SubOption;
                else if (byte >= TELNET_WILL && byte <= TELNET_DONT) scan_ = Scan::Option;
                else scan_ = Scan::Data;
                break;
            case Scan::Option:
                scan_ = Scan::Data;
                break;
            case Scan::SubOption:
                scan_ = Scan::Sub;
                sub_length_ = 0;
                break;
            case Scan::Sub:
                if (byte == TELNET_IAC) {
                    scan_ = Scan::SubCommand;
                    continue;   // held until the next byte says what it is
                }
                // Counting goes on past the limit: payload byte 512 is kept, byte 513 and later
                // ones are dropped, while the closing IAC SE still reaches the library and ends
                // the subnegotiation.
                if (++sub_length_ > kSubnegotiationLimit) continue;
                break;
            case Scan::SubCommand:
                if (byte == TELNET_IAC) {
                    scan_ = Scan::Sub;
                    // An escaped 255 counts as one payload byte, and past the limit both its IACs
                    // go together; passing on just one would make the library read a command.
                    if (++sub_length_ > kSubnegotiationLimit) continue;
                } else {
                    // IAC SE ends it; any other command ends it too, as the library reads it.
                    scan_ = byte == TELNET_SB ? Scan::SubOption
                            : (byte >= TELNET_WILL && byte <= TELNET_DONT) ? Scan::Option
                                                                           : Scan::Data;
                }
                kept.push_back(static_cast<char>(TELNET_IAC));
                break;
        }
        kept.push_back(static_cast<char>(byte));
    }
    if (!kept.empty()) telnet_recv(telnet_, kept.data(), kept.size());
}

void TelnetCodec::send(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (binary_out_) {
        telnet_send(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return;
    }
    // Out of binary mode a CR must be followed by LF or NUL; a lone CR gets its NUL.
    std::vector<char> out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(static_cast<char>(bytes[i]));
        bool lone_cr = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
        if (lone_cr) out.push_back('\0');
    }
    // telnet_send doubles a 255 but leaves line ends alone, hence the pass above: A CR B goes out
    // as A CR NUL B, and CR LF is unchanged.
    telnet_send(telnet_, out.data(), out.size());
}

void TelnetCodec::on_event(telnet_t*, telnet_event_t* event, void* user_data) {
    static_cast<TelnetCodec*>(user_data)->handle(*event);
}

void TelnetCodec::handle(telnet_event_t& event) {
    switch (event.type) {
        case TELNET_EV_DATA:
            received(as_bytes(event.data.buffer, event.data.size));
            break;
        // Replies to the peer's negotiation come out here too, so feed() can lead to on_send() as
        // well as on_data().
        case TELNET_EV_SEND:
            sink_.on_send(as_bytes(event.data.buffer, event.data.size));
            break;
        case TELNET_EV_WILL:
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_in_ = true;
            break;
        case TELNET_EV_WONT:
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_in_ = false;
            break;
        case TELNET_EV_DO:
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = true;
            break;
        case TELNET_EV_DONT:
            if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = false;
            break;
        default:
            // Subnegotiations of options never agreed to, commands the board has no use for,
            // and the library's complaints about malformed sequences, which it skips.
            break;
    }
}

void TelnetCodec::received(std::span<const std::uint8_t> bytes) {
    if (binary_in_) {
        // A CR seen before binary mode must not swallow a NUL or LF that arrives after it ends.
        after_cr_ = false;
        sink_.on_data(bytes);
        return;
    }
    // CR NUL and CR LF are one end of line: the board sees the CR alone.
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    for (std::uint8_t byte : bytes) {
        // after_cr_ outlives the call: a read ending in CR, then one holding LF B, gives CR and
        // then B. Only one byte is dropped, so CR LF LF gives CR LF.
        bool line_end_tail = after_cr_ && (byte == '\0' || byte == '\n');
        after_cr_ = byte == '\r';
        if (!line_end_tail) out.push_back(byte);
    }
    if (!out.empty()) sink_.on_data(out);
}

}  // namespace zq::serial
