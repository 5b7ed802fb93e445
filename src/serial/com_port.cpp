#include "serial/com_port.h"

#include <algorithm>
#include <array>

#include "core/node.h"

namespace zq::serial {

namespace {
LineDevice& device(Node& node) { return *node.com.device; }
bool disabled(const Node& node) { return node.run.debug_mode != 0; }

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
    if (rate > 38400) rate = 38400;
    if (rate < 300) rate = 300;
    node.com.current_rate = static_cast<std::uint16_t>(rate);
    device(node).set_rate(rate);
    device(node).set_framing(parity, data_bits, stop_bits);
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

void com_send_byte(Node& node, std::uint8_t byte) {
    if (disabled(node)) return;
    device(node).write(std::span<const std::uint8_t>(&byte, 1));
}

void com_send(Node& node, std::span<const std::uint8_t> bytes) {
    if (disabled(node)) return;
    device(node).write(bytes);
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
            if (junk[i] == 'G' && !device(node).carrier()) node.com.incoming_call = true;
    }
}

void com_drain_output(Node& node) {
    if (disabled(node)) return;
    // Bounded: a line that takes nothing for 5 s is not waited for longer.
    std::int64_t deadline = node.clock.monotonic_ms() + 5000;
    while (!device(node).flush() && device(node).carrier() && node.clock.monotonic_ms() < deadline) {
        device(node).service();
        // The device's descriptor becomes readable when the line can take more output.
        int fd = device(node).poll_fd();
        pollfd p{fd, POLLIN, 0};
        node.clock.wait(fd >= 0 ? std::span<pollfd>(&p, 1) : std::span<pollfd>(), node.clock.monotonic_ms() + 50);
    }
}

void com_send_break(Node& node) {
    if (disabled(node)) return;
    device(node).send_break();
}

int com_poll_fd(Node& node) { return disabled(node) ? -1 : device(node).poll_fd(); }

}  // namespace zq::serial
