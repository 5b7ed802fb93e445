#pragma once
// The serial driver: the only way the rest of the system touches the caller's line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "serial/charset_line.h"
#include "serial/line_device.h"
#include "serial/uart_model.h"
#include "serial/uart_programming.h"
#include "serial/uart_receive_ring.h"

namespace zq {
struct Node;
}

namespace zq::serial {

struct ComPort {
    std::unique_ptr<LineDevice> device = std::make_unique<NoLine>();
    // The caller's character set in front of the line (part of device), once a line is set up.
    CharsetLine* charset = nullptr;
    // Filled only as far as readers ask (plus one byte of look-ahead): bytes nobody asked for
    // stay in the device.
    ReceiveRing ring;
    // The registers the line is programmed through; the device runs at the rate and framing
    // they hold.
    UartModel uart;
    LineProgram last_line;
    bool port_open = false;
    std::uint16_t current_rate = 0;   // the rate last asked for, clamped
    std::uint32_t port_rate = 0;      // the rate the port runs at (held while latched)
    bool rate_latched = false;
    bool fifo_present = false;
    bool old_vector_saved = false;
    bool incoming_call = false;
    int send_failures = 0;
};

// Opens the port at rate with parity letter, data and stop bits.
void com_open(Node& node, std::uint32_t rate, char parity, int data_bits, int stop_bits);
void com_set_line(Node& node, std::uint32_t rate, char parity, int data_bits, int stop_bits);
void com_enable(Node& node);
void com_close(Node& node);
void com_restore_vector(Node& node);
void com_reinstall(Node& node);
// A program that had the port may have left its FIFOs off: switches them back on (cleared,
// receive trigger at 8 bytes) when the port was found to have them.
void com_restore_fifo(Node& node);
void com_send_byte(Node& node, std::uint8_t byte);
// The block form of com_send_byte for text and transfers.
void com_send(Node& node, std::span<const std::uint8_t> bytes);
void com_send_modem_string(Node& node, std::string_view text, int ms_per_char, int ms_after);
// True with the byte when one was waiting.
bool com_receive_byte(Node& node, std::uint8_t& byte);
// The block form of com_receive_byte: takes up to out.size() bytes that have arrived; 0 when none.
std::size_t com_receive(Node& node, std::span<std::uint8_t> out);
bool com_input_waiting(Node& node);
bool com_carrier(Node& node);
void com_set_dtr(Node& node, bool raised);
// Discards what is queued for sending.
void com_flush_output(Node& node);
// Pushes what is queued to the host without waiting.
void com_flush(Node& node);
void com_purge_input(Node& node);
void com_drain_output(Node& node);
void com_send_break(Node& node);
// The descriptor that wait loops poll for line input, or -1.
int com_poll_fd(Node& node);

// Puts the charset line in front of the device (at start-up, once the line is made).
void com_install_line(Node& node, std::unique_ptr<LineDevice> line);
// The caller's terminal speaks UTF-8 (true) or CP437: set for each call.
void com_set_utf8(Node& node, bool utf8);
bool com_utf8(const Node& node);

// Bytes pass unchanged for as long as this lives: file transfers and programs on the line.
class RawLine {
public:
    explicit RawLine(Node& node);
    ~RawLine();
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

private:
    CharsetLine* charset_;
};

}  // namespace zq::serial
