#pragma once
// What the resident line daemon (zqcommd) and a node say over the daemon's socket. The first two
// bytes of a connection choose what it is:
//
//   FD 00      the presence query: the daemon answers AL, AH ("8" or "4", then "Z") and closes
//   FA p       the node on port p (1-8) takes its line: the daemon answers FA and a status
//              (kOpened, kNotServed, kInUse); frames follow in both directions
//
// A frame is an operation byte, a 16-bit little-endian length and that many bytes (at most
// kMaxPayload). The operations keep the driver's call numbers where there is one:
//
//   node -> daemon   F7 bytes to send     F5 discard what is queued     FC close the port
//                    D0 / D1 DTR low / high (no bytes)
//   daemon -> node   F6 bytes received    CA carrier: one byte, 0 or 1 (sent at once, and on
//                                         every change)
//
// "Input waiting" and "room to send" are answered by the node from what it holds; flow control
// is the socket's: the daemon stops reading the caller while the node has not taken what it was
// sent, and stops reading the node while the caller's line is full. Closing the port (FC, or the
// node's end) leaves the call up: the daemon relays it to the port's terminal for a door until a
// node takes the line again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zq::serial::zqcomm_wire {

inline constexpr std::uint8_t kPresence = 0xFD;
inline constexpr std::uint8_t kOpenPort = 0xFA;
inline constexpr std::uint8_t kSend = 0xF7;
inline constexpr std::uint8_t kReceived = 0xF6;
inline constexpr std::uint8_t kDiscard = 0xF5;
inline constexpr std::uint8_t kClosePort = 0xFC;
inline constexpr std::uint8_t kDtrLow = 0xD0;
inline constexpr std::uint8_t kDtrHigh = 0xD1;
inline constexpr std::uint8_t kCarrier = 0xCA;

inline constexpr std::uint8_t kOpened = 0;
inline constexpr std::uint8_t kNotServed = 1;
inline constexpr std::uint8_t kInUse = 2;

inline constexpr std::size_t kHeaderBytes = 3;
inline constexpr std::size_t kMaxPayload = 4096;

struct Frame {
    std::uint8_t op = 0;
    std::vector<std::uint8_t> payload;
};

// Appends one frame (payload cut to kMaxPayload: callers split longer data).
void append_frame(std::vector<std::uint8_t>& out, std::uint8_t op, std::span<const std::uint8_t> payload = {});
// Appends data as as many kSend or kReceived frames as it needs.
void append_data(std::vector<std::uint8_t>& out, std::uint8_t op, std::span<const std::uint8_t> data);

// Collects bytes from the socket and hands out whole frames. A frame longer than kMaxPayload or
// with an operation the reader does not know marks the stream broken: the peer is not speaking
// this protocol and the connection is dropped.
class FrameReader {
public:
    void take(std::span<const std::uint8_t> bytes);
    std::optional<Frame> next();
    bool broken() const { return broken_; }
    // Bytes held that do not make a whole frame yet.
    std::size_t held() const { return buffer_.size() - start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

bool known_operation(std::uint8_t op);

}  // namespace zq::serial::zqcomm_wire
