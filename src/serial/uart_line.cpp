#include "serial/uart_line.h"

#include <algorithm>
#include <array>

namespace zq::serial {

std::uint32_t clamp_rate(std::uint32_t rate) { return std::clamp(rate, kLowestRate, kHighestRate); }

std::uint8_t line_control_byte(char parity, int data_bits, int stop_bits) {
    std::uint8_t value = 0;
    if (parity == 'E' || parity == 'e') value = 0x18;
    else if (parity == 'O' || parity == 'o') value = 0x08;
    value |= data_bits >= 5 && data_bits <= 8 ? static_cast<std::uint8_t>(data_bits - 5) : 3;
    if (stop_bits == 2) value |= 0x04;
    return value;
}

Framing framing_of(std::uint8_t line_control) {
    Framing framing;
    framing.data_bits = 5 + (line_control & 0x03);
    framing.stop_bits = line_control & 0x04 ? 2 : 1;
    // Bit 3 enables parity, bit 4 makes it even; bit 5 (stick parity) is never set here.
    if (line_control & 0x08) framing.parity = line_control & 0x10 ? 'E' : 'O';
    return framing;
}

std::uint16_t rate_divisor(std::uint32_t rate) {
    return static_cast<std::uint16_t>(kDivisorBase / clamp_rate(rate));
}

namespace {
struct BiosRate {
    std::uint32_t rate;
    std::uint8_t code;
};
// Codes 00h-20h (110, 150) and 60h (600) exist in the BIOS but are not among the board's rates.
constexpr std::array kBiosRates{BiosRate{300, 0x40}, BiosRate{1200, 0x80}, BiosRate{2400, 0xa0},
                                BiosRate{4800, 0xc0}, BiosRate{9600, 0xe0}};
constexpr std::array<std::uint32_t, 8> kBiosCodeRates{110, 150, 300, 600, 1200, 2400, 4800, 9600};
}  // namespace

std::optional<std::uint8_t> bios_rate_code(std::uint32_t rate) {
    for (const BiosRate& entry : kBiosRates)
        if (entry.rate == rate) return entry.code;
    return std::nullopt;
}

std::uint32_t bios_code_rate(std::uint8_t al) { return kBiosCodeRates[al >> 5]; }

}  // namespace zq::serial
