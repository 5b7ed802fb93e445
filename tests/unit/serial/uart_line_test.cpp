/*
 * Checks the conversions between the line settings a caller asks for and the values a UART or the
 * BIOS takes. Tables of inputs and results cover rate clamping, the line control byte with its way
 * back to a framing, and divisors with BIOS rate codes.
 */
#include "serial/uart_line.h"

#include <gtest/gtest.h>

namespace zq::serial {
namespace {

TEST(UartLine, RatesOutsideThePortsRangeAreHeldAtItsEnds) {
    struct Case {
        std::uint32_t asked, kept;
    };
    for (Case c : {Case{57600, 38400}, Case{115200, 38400}, Case{110, 300}, Case{0, 300}, Case{300, 300},
                   Case{2400, 2400}, Case{38400, 38400}})
        EXPECT_EQ(clamp_rate(c.asked), c.kept) << c.asked;
}

TEST(UartLine, LineControlByteAndTheFramingItGives) {
    struct Case {
        char parity;
        int data_bits, stop_bits;
        std::uint8_t line_control;
        Framing framing;
    };
    // For 'e', 7, 2 the byte is 0x02 for seven data bits, 0x04 for two stop bits, 0x08 for parity
    // on and 0x10 for even, together 0x1e. Reading it back gives a capital 'E', and an unknown
    // letter such as 'X' becomes 'N'.
    const Case cases[] = {
        {'N', 8, 1, 0x03, {'N', 8, 1}},
        {'e', 7, 2, 0x1e, {'E', 7, 2}},
        {'E', 7, 1, 0x1a, {'E', 7, 1}},
        {'o', 8, 1, 0x0b, {'O', 8, 1}},
        {'X', 5, 1, 0x00, {'N', 5, 1}},
        // Data bits the UART cannot do become 8.
        {'N', 4, 1, 0x03, {'N', 8, 1}},
        {'N', 9, 2, 0x07, {'N', 8, 2}},
        // Anything but 2 stop bits is 1.
        {'n', 8, 0, 0x03, {'N', 8, 1}},
    };
    for (const Case& c : cases) {
        std::uint8_t value = line_control_byte(c.parity, c.data_bits, c.stop_bits);
        EXPECT_EQ(value, c.line_control) << c.parity << c.data_bits << c.stop_bits;
        EXPECT_EQ(framing_of(value), c.framing) << c.parity << c.data_bits << c.stop_bits;
    }
}

TEST(UartLine, DivisorsAndBiosCodes) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t divisor;
        std::optional<std::uint8_t> bios;
    };
    // The divisor is 115200 over the rate, so 2400 gives 48. 57600 is first held at 38400 and
    // gives 3, not 2.
    const Case cases[] = {
        {300, 384, 0x40},  {1200, 96, 0x80},          {2400, 48, 0xa0},          {4800, 24, 0xc0},
        {9600, 12, 0xe0},  {19200, 6, std::nullopt}, {38400, 3, std::nullopt}, {57600, 3, std::nullopt},
        {600, 192, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rate_divisor(c.rate), c.divisor) << c.rate;
        EXPECT_EQ(bios_rate_code(c.rate), c.bios) << c.rate;
        if (c.bios) {
            // The rate code sits in the top three bits; setting the lower five shows that they are
            // ignored.
            EXPECT_EQ(bios_code_rate(*c.bios | 0x1f), c.rate) << c.rate;
        }
    }
}

}  // namespace
}  // namespace zq::serial
