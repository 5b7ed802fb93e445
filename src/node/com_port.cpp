#include "node/com_port.h"

#include <algorithm>
#include <array>

#include "node/console_text.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/signals.h"
#include "serial/uart_line.h"
#include "serial/uart_send_rules.h"
#include "serial/uart_transmit_ring.h"

namespace zq::serial {

namespace {
LineDevice& device(Node& node) { return *node.com.device; }
bool disabled(const Node& node) { return node.run.debug_mode != 0; }

// The host line's queue is a transmit ring as large as kTransmitQueue, with the marks of the
// larger rings: wait above size - 100, go on at 100.
constexpr TransmitMarks kLineMarks{kTransmitQueue - 100, 100};
// A send waits for the line in slices of this.
constexpr std::int64_t kSendSliceMs = 1000;

// Blocks until the line can take more output, or the deadline.
void wait_for_output(Node& node, std::int64_t deadline_ms) {
    int fd = device(node).output_fd();
    pollfd p{fd, POLLOUT, 0};
    node.clock.wait(fd >= 0 ? std::span<pollfd>(&p, 1) : std::span<pollfd>(), deadline_ms);
}

// One wait for the line to take some of what is queued, up to a slice. A slice in which it takes
// nothing counts as a failed send; more than SendFailures::kLimit of them in a row, across sends
// and drains, mean the modem is refusing to send and the program ends, as a modem that never
// takes a byte makes it do.
void wait_for_line(Node& node) {
    LineDevice& line = device(node);
    const std::size_t before = line.output_pending();
    const std::int64_t slice_end = node.clock.monotonic_ms() + kSendSliceMs;
    SendFailures failures;
    failures.count = node.com.send_failures;
    for (;;) {
        wait_for_output(node, slice_end);
        line.service();
        line.flush();
        if (line.output_pending() < before || !line.carrier() || platform::shutdown_signalled()) {
            node.com.send_failures = 0;
            return;
        }
        if (node.clock.monotonic_ms() >= slice_end) break;
    }
    if (failures.record(false)) core::exit_fatal(node, "Modem is Refusing to Send - Abort", ExitCode::SerialFailure);
    node.com.send_failures = failures.count;
}

// Waits while more than the high mark is queued, until the line has taken all but the low mark
// or carrier is gone; nothing queued is ever dropped. A shutdown asked for meanwhile stops the
// wait: the program's next wait takes it.
void wait_for_room(Node& node) {
    LineDevice& line = device(node);
    if (send_wait(line.output_pending(), kLineMarks, false, line.carrier()) == SendWait::Queue) return;
    line.flush();
    while (send_wait(line.output_pending(), kLineMarks, true, line.carrier()) == SendWait::Wait &&
           !platform::shutdown_signalled())
        wait_for_line(node);
}

UartSettings uart_settings(const core::BbsConfig& config) {
    UartSettings settings;
    settings.port = config.modem_port;
    settings.base_address = config.uart_base_address;
    settings.interrupt_vector = config.interrupt_vector;
    settings.interrupt_mask = config.interrupt_mask;
    settings.max_rate = config.max_baud_rate;
    settings.lock_rate = config.lock_baud_rate;
    settings.front_end = config.front_end_mode;
    settings.optimisation = config.comm_optimisation;
    return settings;
}

// Ring indexes out of range mean memory was overwritten: nothing read from the line can be
// trusted any more, so the node stops.
void check_ring(Node& node) {
    if (!node.com.ring.corrupted()) return;
    node.com.ring.clear();
    console::console_print(node, "Fatal Error 97\n");
    static constexpr std::string_view kNotice = "Fatal Error. BBS Shutdown. Please Hangup.\r\n";
    device(node).write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(kNotice.data()), kNotice.size()));
    device(node).flush();
    core::exit_abnormal(node, ExitCode::ReceiveRingCorrupted);
}

// Moves what the device holds into the ring, as far as it has room and at most `limit` bytes:
// bytes that nobody asked for yet stay in the device (the host's buffers).
void fill_ring(Node& node, std::size_t limit) {
    ReceiveRing& ring = node.com.ring;
    device(node).service();
    while (ring.room() > 0 && limit > 0) {
        std::size_t end = ring.write >= ring.read ? ReceiveRing::kSize : ring.read;
        std::size_t span = std::min({end - ring.write, ring.room(), limit});
        std::size_t n = device(node).read(std::span<std::uint8_t>(ring.bytes.data() + ring.write, span));
        if (n == 0) return;
        ring.write = (ring.write + n) % ReceiveRing::kSize;
        limit -= n;
    }
}
}  // namespace

void com_open(Node& node, std::uint32_t rate, char parity, int data_bits, int stop_bits) {
    if (disabled(node)) return;
    node.com.port_open = true;
    node.com.old_vector_saved = true;
    com_set_line(node, rate, parity, data_bits, stop_bits);
}

void com_set_line(Node& node, std::uint32_t rate, char parity, int data_bits, int stop_bits) {
    if (disabled(node)) return;
    rate = clamp_rate(rate);
    ComPort& com = node.com;
    com.current_rate = static_cast<std::uint16_t>(rate);
    LineState before{com.rate_latched, com.port_rate};
    com.last_line = program_line(com.uart, uart_settings(node.config), before, rate,
                                 line_control_byte(parity, data_bits, stop_bits));
    com.rate_latched = com.last_line.after.rate_latched;
    com.port_rate = com.last_line.after.port_rate;
    if (com.last_line.fifo_present) com.fifo_present = true;
    // A latched rate or a front end's rate is left as it is on the host's line too.
    if (com.last_line.divisor_written) device(node).set_rate(com.port_rate);
    Framing framing = framing_of(com.uart.line_control());
    device(node).set_framing(framing.parity, framing.data_bits, framing.stop_bits);
}

// The modem does not listen to the board while DTR is down, so enabling the port raises it.
void com_enable(Node& node) {
    if (disabled(node)) return;
    device(node).set_dtr(true);
}

void com_close(Node& node) {
    if (disabled(node)) return;
    device(node).flush();
    node.com.port_open = false;
}

void com_restore_vector(Node& node) { node.com.old_vector_saved = false; }
void com_reinstall(Node&) {}

void com_restore_fifo(Node& node) {
    if (disabled(node) || !node.com.fifo_present) return;
    enable_fifo(node.com.uart);
}

void com_send_byte(Node& node, std::uint8_t byte) { com_send(node, std::span<const std::uint8_t>(&byte, 1)); }

void com_send(Node& node, std::span<const std::uint8_t> bytes) {
    if (disabled(node)) return;
    while (!bytes.empty()) {
        wait_for_room(node);
        // Up to one byte past the high mark, as a byte-wise sender would; all of it once the
        // wait ended without room (no carrier: the line drops it; shutdown: it is kept).
        std::size_t queued = device(node).output_pending();
        std::size_t n = queued <= kLineMarks.high ? std::min(bytes.size(), kLineMarks.high + 1 - queued) : bytes.size();
        device(node).write(bytes.first(n));
        bytes = bytes.subspan(n);
    }
}

void com_send_modem_string(Node& node, std::string_view text, int ms_per_char, int ms_after) {
    if (disabled(node)) return;
    for (char c : text) {
        com_send_byte(node, static_cast<std::uint8_t>(c));
        device(node).flush();
        node.clock.sleep_ms(ms_per_char);
    }
    node.clock.sleep_ms(ms_after);
}

bool com_receive_byte(Node& node, std::uint8_t& byte) {
    return com_receive(node, std::span<std::uint8_t>(&byte, 1)) == 1;
}

std::size_t com_receive(Node& node, std::span<std::uint8_t> out) {
    if (disabled(node) || out.empty()) return 0;
    check_ring(node);
    ReceiveRing& ring = node.com.ring;
    std::size_t taken = 0;
    while (taken < out.size() && !ring.empty()) {
        std::size_t end = ring.write >= ring.read ? ring.write : ReceiveRing::kSize;
        std::size_t n = std::min(end - ring.read, out.size() - taken);
        std::copy_n(ring.bytes.data() + ring.read, n, out.data() + taken);
        ring.read = (ring.read + n) % ReceiveRing::kSize;
        taken += n;
    }
    // The rest comes straight from the device.
    if (taken < out.size()) {
        device(node).service();
        taken += device(node).read(out.subspan(taken));
    }
    return taken;
}

bool com_input_waiting(Node& node) {
    if (disabled(node)) return false;
    check_ring(node);
    // The device's descriptor also wakes for callers, timers and output room: only bytes that
    // actually arrived count as input.
    if (node.com.ring.empty()) fill_ring(node, 1);
    return !node.com.ring.empty();
}

bool com_carrier(Node& node) { return !disabled(node) && device(node).carrier(); }

void com_set_dtr(Node& node, bool raised) {
    if (disabled(node)) return;
    device(node).set_dtr(raised);
}

void com_flush_output(Node& node) {
    if (disabled(node)) return;
    device(node).discard_output();
}

void com_flush(Node& node) {
    if (disabled(node)) return;
    device(node).flush();
}

void com_purge_input(Node& node) {
    if (disabled(node)) return;
    std::array<std::uint8_t, 256> junk;
    device(node).service();
    while (std::size_t n = com_receive(node, junk)) {
        for (std::size_t i = 0; i < n; ++i)
            if (purge_sees_ring(junk[i], device(node).carrier())) node.com.incoming_call = true;
    }
}

void com_drain_output(Node& node) {
    if (disabled(node)) return;
    // Bounded: a line that takes nothing for 5 s is not waited for longer.
    std::int64_t deadline = node.clock.monotonic_ms() + 5000;
    while (!device(node).flush() && device(node).carrier() && node.clock.monotonic_ms() < deadline &&
           !platform::shutdown_signalled())
        wait_for_line(node);
}

void com_send_break(Node& node) {
    if (disabled(node)) return;
    device(node).send_break();
}

int com_poll_fd(Node& node) { return disabled(node) ? -1 : device(node).poll_fd(); }

void com_install_line(Node& node, std::unique_ptr<LineDevice> line) {
    auto charset = std::make_unique<CharsetLine>(std::move(line));
    node.com.charset = charset.get();
    node.com.device = std::move(charset);
}

void com_set_utf8(Node& node, bool utf8) {
    if (node.com.charset) node.com.charset->set_utf8(utf8);
}

bool com_utf8(const Node& node) { return node.com.charset && node.com.charset->utf8(); }

RawLine::RawLine(Node& node) : charset_(node.com.charset) {
    if (charset_) charset_->hold_raw();
}

RawLine::~RawLine() {
    if (charset_) charset_->release_raw();
}

}  // namespace zq::serial
