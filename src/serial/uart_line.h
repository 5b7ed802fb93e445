#pragma once
// The arithmetic of a serial line: the rates the port accepts, the line-control byte that
// encodes parity, data and stop bits, and the divisor and BIOS codes that set a rate.
#include <cstdint>
#include <optional>

namespace zq::serial {

inline constexpr std::uint32_t kLowestRate = 300;
inline constexpr std::uint32_t kHighestRate = 38400;
// The UART's clock divided by 16: the rate a divisor of 1 gives.
inline constexpr std::uint32_t kDivisorBase = 115200;

// Rates outside the port's range are held at its ends: 57600 runs at 38400, 110 at 300.
std::uint32_t clamp_rate(std::uint32_t rate);

// Parity 'E' or 'O' (either case; anything else is none), 5-8 data bits (others give 8), and
// 2 stop bits or 1: "N", 8, 1 gives 03h.
std::uint8_t line_control_byte(char parity, int data_bits, int stop_bits);

// The line-control byte read back as the settings a host serial port takes.
struct Framing {
    char parity = 'N';  // 'N', 'E', 'O'
    int data_bits = 8;
    int stop_bits = 1;
    bool operator==(const Framing&) const = default;
};
Framing framing_of(std::uint8_t line_control);

// 115200 / rate for a clamped rate: 384 at 300, 6 at 19200, 3 at 38400.
std::uint16_t rate_divisor(std::uint32_t rate);

// The BIOS serial initialisation's rate field (bits 5-7 of AL), for the rates it can set:
// 300 = 40h, 1200 = 80h, 2400 = A0h, 4800 = C0h, 9600 = E0h.
std::optional<std::uint8_t> bios_rate_code(std::uint32_t rate);
// The rate a BIOS rate field selects (all eight codes, 110 to 9600).
std::uint32_t bios_code_rate(std::uint8_t al);

}  // namespace zq::serial
