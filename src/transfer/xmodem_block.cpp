/*
 * Builds one Xmodem block for the wire and works out its 8-bit sum. The check covers the data area
 * with its padding, not the three header bytes.
 */
#include "transfer/xmodem_block.h"

#include "transfer/crc.h"

namespace zq::transfer {

std::uint8_t xmodem_checksum(std::span<const std::uint8_t> data) {
    unsigned sum = 0;
    for (std::uint8_t byte : data) sum += byte;
    return static_cast<std::uint8_t>(sum);
}

void xmodem_build_block(std::vector<std::uint8_t>& out, std::uint8_t number, std::span<const std::uint8_t> data,
                        std::size_t block_size, bool crc) {
    if (data.size() > block_size) data = data.first(block_size);
    std::size_t start = out.size();
    out.push_back(block_size == 1024 ? xmodem::STX : xmodem::SOH);
    out.push_back(number);
    // The pair adds up to 255: number 1 goes with 254.
    out.push_back(static_cast<std::uint8_t>(255 - number));
    out.insert(out.end(), data.begin(), data.end());
    out.resize(start + 3 + block_size, xmodem::PAD);
    // Taken after the resize, which may move the buffer and leave an earlier span dangling.
    std::span<const std::uint8_t> body(out.data() + start + 3, block_size);
    if (crc) {
        std::uint16_t value = crc16(body);
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    } else {
        out.push_back(xmodem_checksum(body));
    }
}

}  // namespace zq::transfer
