/*
 * Sets a port's rate and framing by register accesses whose order matters. program_line() first
 * decides whether the divisor may change, then takes the BIOS route or the direct one; both load a
 * divisor through write_divisor(), which leaves the latch open until the next line-control write
 * closes it. Nothing is remembered here, so the caller passes the returned state back in as the
 * next call's starting state.
 */
#include "serial/uart_programming.h"

#include <optional>

#include "serial/uart_line.h"

namespace zq::serial {

namespace {
namespace r = uart_register;

// Data terminal ready, request to send, and OUT2 (which gates the UART's interrupt line).
constexpr std::uint8_t kModemControlOn = 0x0b;

// Reading the status registers clears conditions left over from before.
void read_status(UartPort& uart) {
    for (int offset = r::kData; offset <= r::kModemStatus; ++offset) uart.read(offset);
}

// For 384 (rate 300) the bytes are 01h, then 80h. Line control must be written next with bit 7
// clear, or offset 0 stays the divisor instead of data.
void write_divisor(UartPort& uart, std::uint16_t divisor) {
    uart.write(r::kLineControl, kDivisorLatch);
    uart.write(r::kModemControl, kModemControlOn);
    uart.write(r::kInterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
    uart.write(r::kData, static_cast<std::uint8_t>(divisor & 0xff));
}
}  // namespace

bool is_standard_port(const UartSettings& s) {
    return (s.port == 1 && s.base_address == 0x03f8 && s.interrupt_vector == 0x0c && s.interrupt_mask == 0xef) ||
           (s.port == 2 && s.base_address == 0x02f8 && s.interrupt_vector == 0x0b && s.interrupt_mask == 0xf7);
}

bool writes_divisor(const UartSettings& settings, bool rate_latched, std::uint32_t rate) {
    return (!rate_latched && !settings.front_end) || clamp_rate(rate) == clamp_rate(settings.max_rate);
}

void bios_initialise(UartPort& uart, BiosInit init) {
    write_divisor(uart, rate_divisor(bios_code_rate(init.al)));
    // The mask drops the rate field and with it the latch bit: E3h gives divisor 12, then line
    // control 03h.
    uart.write(r::kLineControl, init.al & 0x1f);
}

void enable_fifo(UartPort& uart) {
    uart.write(r::kFifoControl, 0x01);
    uart.write(r::kFifoControl, 0x07);
    uart.write(r::kFifoControl, 0x81);
}

bool probe_fifo(UartPort& uart) {
    uart.write(r::kScratch, 0x5a);
    if (uart.read(r::kScratch) != 0x5a) return false;
    // A second value rules out a register that merely happens to read 5Ah.
    uart.write(r::kScratch, 0x51);
    if (uart.read(r::kScratch) != 0x51) return false;
    enable_fifo(uart);
    return true;
}

LineProgram program_line(UartPort& uart, const UartSettings& settings, LineState before, std::uint32_t rate,
                         std::uint8_t line_control) {
    rate = clamp_rate(rate);
    LineProgram result;
    result.divisor_written = writes_divisor(settings, before.rate_latched, rate);
    result.after = before;
    if (result.divisor_written) result.after.port_rate = rate;

    // A latched rate holds on the BIOS path too: the call then repeats the rate in force.
    std::optional<std::uint8_t> code = bios_rate_code(result.after.port_rate);
    // Latched at 2400 with a maximum of 2400, a request for 1200 finds code A0h here, so 8N1 makes
    // AL A3h while divisor_written stays false.
    bool bios = code && result.after.port_rate <= 9600 && !settings.front_end && settings.optimisation == 0 &&
                is_standard_port(settings);
    if (bios) {
        result.path = LinePath::Bios;
        result.bios = BiosInit{static_cast<std::uint8_t>(line_control | *code),
                               static_cast<std::uint16_t>(settings.port - 1)};
        bios_initialise(uart, result.bios);
    } else {
        read_status(uart);
        if (result.divisor_written) write_divisor(uart, rate_divisor(rate));
        uart.write(r::kLineControl, line_control);
        uart.write(r::kModemControl, kModemControlOn);
        read_status(uart);
        uart.read(r::kData);
        uart.read(r::kInterruptId);
        uart.read(r::kLineStatus);
        uart.read(r::kModemStatus);
        result.fifo_present = probe_fifo(uart);
    }
    // Set last, so this request was still judged by the earlier state; the latch binds from the
    // next call.
    if (settings.lock_rate) result.after.rate_latched = true;
    return result;
}

}  // namespace zq::serial
