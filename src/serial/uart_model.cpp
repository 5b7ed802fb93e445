/*
 * Keeps what a driver writes to the chip's registers and answers reads from it, without moving any
 * serial data. The divisor-latch bit of the stored line control decides whether offsets 0 and 1
 * mean the divisor halves or the data and interrupt-enable registers, so a driver must set it
 * before a divisor write and clear it afterwards.
 */
#include "serial/uart_model.h"

#include "serial/uart_line.h"

namespace zq::serial {

std::uint32_t UartModel::rate() const { return divisor_ == 0 ? 0 : kDivisorBase / divisor_; }

std::uint8_t UartModel::read(int offset) {
    namespace r = uart_register;
    bool latch = (line_control_ & kDivisorLatch) != 0;
    switch (offset) {
    case r::kData: return latch ? static_cast<std::uint8_t>(divisor_ & 0xff) : 0;
    case r::kInterruptEnable: return latch ? static_cast<std::uint8_t>(divisor_ >> 8) : interrupt_enable_;
    // Nothing pending; bits 6-7 report enabled FIFOs.
    case r::kInterruptId: return fifo_enabled_ ? 0xc1 : 0x01;
    case r::kLineControl: return line_control_;
    case r::kModemControl: return modem_control_;
    // Transmitter empty, no errors, no data.
    case r::kLineStatus: return 0x60;
    // Carrier, DSR and CTS up, no changes.
    case r::kModemStatus: return 0xb0;
    case r::kScratch: return chip_ == Chip::Uart8250 ? 0xff : scratch_;
    default: return 0xff;
    }
}

void UartModel::write(int offset, std::uint8_t value) {
    namespace r = uart_register;
    bool latch = (line_control_ & kDivisorLatch) != 0;
    switch (offset) {
    case r::kData:
        if (latch) divisor_ = static_cast<std::uint16_t>((divisor_ & 0xff00) | value);
        break;
    case r::kInterruptEnable:
        // Each half leaves the other in place: 01h here and 80h at offset 0 make 0180h, or 384,
        // which rate() gives as 300.
        if (latch) divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00ff) | (value << 8));
        else interrupt_enable_ = value & 0x0f;
        break;
    case r::kFifoControl:
        if (chip_ != Chip::Uart16550A) break;
        fifo_enabled_ = (value & 0x01) != 0;
        // A write clearing both FIFOs (07h) counts once. Bits 6-7 pick the trigger below, so 81h
        // gives index 2, 8 bytes.
        if (fifo_enabled_ && (value & 0x06)) ++fifo_clears_;
        if (fifo_enabled_) {
            static constexpr int kTriggers[4] = {1, 4, 8, 14};
            fifo_trigger_ = kTriggers[value >> 6];
        }
        break;
    case r::kLineControl: line_control_ = value; break;
    case r::kModemControl: modem_control_ = value & 0x1f; break;
    case r::kScratch:
        if (chip_ != Chip::Uart8250) scratch_ = value;
        break;
    default: break;
    }
}

}  // namespace zq::serial
