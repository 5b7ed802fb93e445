#pragma once
// How a rate and line-control byte reach the UART: through the BIOS for the two standard ports
// at BIOS rates, otherwise register by register with the divisor latch and the FIFO probe, and
// with the rate held once it is latched.
#include <cstdint>

#include "serial/uart_model.h"

namespace zq::serial {

// The port as the configuration describes it.
struct UartSettings {
    int port = 2;                   // COM number, 1-based
    std::uint16_t base_address = 0x02f8;
    std::uint16_t interrupt_vector = 0x0b;
    std::uint16_t interrupt_mask = 0xf7;
    std::uint32_t max_rate = 2400;
    bool lock_rate = false;
    bool front_end = false;
    int optimisation = 0;           // 0 = no transmit ring
};

// COM1 (03F8h, vector 0Ch, mask EFh) or COM2 (02F8h, vector 0Bh, mask F7h) exactly.
bool is_standard_port(const UartSettings& settings);

// BIOS serial initialisation: AL = line-control byte OR rate code, DX = port number - 1.
struct BiosInit {
    std::uint8_t al = 0;
    std::uint16_t dx = 0;
    bool operator==(const BiosInit&) const = default;
};

// Whether a request writes the divisor: always for the maximum rate, otherwise only while the
// rate is not latched and no front end owns it.
bool writes_divisor(const UartSettings& settings, bool rate_latched, std::uint32_t rate);

// Sets up a UART as the BIOS would for an initialisation call.
void bios_initialise(UartPort& uart, BiosInit init);
// Switches the FIFOs on, both cleared, the receive FIFO interrupting at 8 bytes.
void enable_fifo(UartPort& uart);
// Writes 5Ah then 51h to the scratch register; when both read back, switches the FIFOs on
// (cleared, receive trigger at 8 bytes). False for a chip without a scratch register.
bool probe_fifo(UartPort& uart);

enum class LinePath { Bios, Direct };

// What the port runs at between programmings.
struct LineState {
    bool rate_latched = false;
    std::uint32_t port_rate = 0;    // 0 before a divisor was written
};

struct LineProgram {
    LinePath path = LinePath::Direct;
    BiosInit bios;                  // the call made on the BIOS path
    bool divisor_written = false;
    bool fifo_present = false;      // the probe found FIFOs (direct path only)
    LineState after;
};

// Programs rate (clamped) and line_control on the UART. With the rate latched or a front end
// present, a request for anything but the maximum rate keeps the divisor and sets only the
// line-control byte; the BIOS path is taken only when the rate to program has a BIOS code.
LineProgram program_line(UartPort& uart, const UartSettings& settings, LineState before, std::uint32_t rate,
                         std::uint8_t line_control);

}  // namespace zq::serial
