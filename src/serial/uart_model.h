#pragma once
// A UART's register file as the driver sees it, and a model of the 8250 family behind it, so
// the programming sequences (divisor latch, line control, the FIFO probe) run and are checked
// without hardware. The host's line takes its rate and framing from what was programmed here.
#include <cstdint>

namespace zq::serial {

// Register offsets from the UART's base address.
namespace uart_register {
inline constexpr int kData = 0;             // receive / transmit; divisor low byte with DLAB
inline constexpr int kInterruptEnable = 1;  // divisor high byte with DLAB
inline constexpr int kInterruptId = 2;      // read
inline constexpr int kFifoControl = 2;      // write
inline constexpr int kLineControl = 3;
inline constexpr int kModemControl = 4;
inline constexpr int kLineStatus = 5;
inline constexpr int kModemStatus = 6;
inline constexpr int kScratch = 7;
inline constexpr int kCount = 8;
}  // namespace uart_register

inline constexpr std::uint8_t kDivisorLatch = 0x80;  // line-control bit giving the divisor registers

class UartPort {
public:
    virtual ~UartPort() = default;
    virtual std::uint8_t read(int offset) = 0;
    virtual void write(int offset, std::uint8_t value) = 0;
};

class UartModel : public UartPort {
public:
    enum class Chip {
        Uart8250,    // no scratch register: reads of it float high
        Uart16450,   // scratch register, no FIFO
        Uart16550A,  // scratch register and 16-byte FIFOs
    };

    explicit UartModel(Chip chip = Chip::Uart16550A) : chip_(chip) {}

    std::uint8_t read(int offset) override;
    void write(int offset, std::uint8_t value) override;

    Chip chip() const { return chip_; }
    std::uint16_t divisor() const { return divisor_; }
    // The rate the divisor gives; 0 before one was written.
    std::uint32_t rate() const;
    std::uint8_t line_control() const { return line_control_; }
    std::uint8_t modem_control() const { return modem_control_; }
    std::uint8_t interrupt_enable() const { return interrupt_enable_; }
    bool fifo_enabled() const { return fifo_enabled_; }
    // Bytes the receive FIFO collects before it interrupts (1, 4, 8 or 14).
    int fifo_trigger() const { return fifo_trigger_; }
    int fifo_clears() const { return fifo_clears_; }

private:
    Chip chip_;
    std::uint16_t divisor_ = 0;
    std::uint8_t line_control_ = 0;
    std::uint8_t modem_control_ = 0;
    std::uint8_t interrupt_enable_ = 0;
    std::uint8_t scratch_ = 0;
    bool fifo_enabled_ = false;
    int fifo_trigger_ = 1;
    int fifo_clears_ = 0;
};

}  // namespace zq::serial
