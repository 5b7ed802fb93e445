/*
 * Converts a file header to and from its 128-byte block, widens 8-bit answer numbers to full block
 * numbers, and recognises incoming blocks one byte at a time. The reader keeps its state between
 * feed() calls and pauses after a valid header, so the caller must choose take_block() or
 * pass_block() before feeding the next byte.
 */
#include "transfer/sealink_block.h"

#include <algorithm>

#include "transfer/crc.h"
#include "transfer/xmodem_block.h"

namespace zq::transfer {

namespace {

// Copies at most one byte less than the field and writes no NUL itself, so the field must already
// be zeroed.
void put_text(std::span<std::uint8_t> field, std::string_view text) {
    std::size_t n = std::min(text.size(), field.size() - 1);
    std::copy_n(text.begin(), n, field.begin());
}

std::string get_text(std::span<const std::uint8_t> field) {
    return std::string(field.begin(), std::find(field.begin(), field.end(), 0));
}

}  // namespace

std::array<std::uint8_t, SealinkFileHeader::kSize> SealinkFileHeader::encode() const {
    std::array<std::uint8_t, kSize> block{};
    // Low byte first: a length of 300 becomes 2C 01 00 00 in hex.
    for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    block[4] = static_cast<std::uint8_t>(dos_time);
    block[5] = static_cast<std::uint8_t>(dos_time >> 8);
    put_text(std::span<std::uint8_t>(block).subspan(8, kNameWidth), name);
    put_text(std::span<std::uint8_t>(block).subspan(25, kProgramWidth), program);
    return block;
}

SealinkFileHeader SealinkFileHeader::decode(std::span<const std::uint8_t, kSize> block) {
    SealinkFileHeader header;
    header.length = static_cast<std::uint32_t>(block[0]) | static_cast<std::uint32_t>(block[1]) << 8 |
                    static_cast<std::uint32_t>(block[2]) << 16 | static_cast<std::uint32_t>(block[3]) << 24;
    header.dos_time = static_cast<std::uint16_t>(block[4] | block[5] << 8);
    std::string name = get_text(block.subspan(8, kNameWidth));
    std::size_t cut = name.find_last_of("/\\:");
    header.name = cut == std::string::npos ? name : name.substr(cut + 1);
    header.program = get_text(block.subspan(25, kProgramWidth));
    return header;
}

// Steps back from next_to_send by the difference modulo 256, accepting 0 to 127. With 300 next,
// number 40 gives 296, while number 50 lies 250 back and gives -1.
std::int64_t sealink_answer_block(std::int64_t next_to_send, std::uint8_t number) {
    std::int64_t block = next_to_send - ((next_to_send - number) & 0xFF);
    if (block < 0 || block > next_to_send || block <= next_to_send - 128) return -1;
    return block;
}

SealinkBlockReader::Event SealinkBlockReader::feed(std::uint8_t byte) {
    switch (state_) {
        case State::Scan:
            if (byte == xmodem::SOH) state_ = State::Number;
            else if (byte == xmodem::EOT) return Event::Eot;
            return Event::None;
        case State::Number:
            number_ = byte;
            state_ = State::Complement;
            return Event::None;
        case State::Complement:
            if ((number_ ^ 0xFF) != byte) {
                state_ = State::Scan;
                return Event::None;
            }
            state_ = State::Decide;
            return Event::Header;
        case State::Decide:
            // The receiver did not decide: the block is let pass.
            state_ = State::Scan;
            // The state is Scan by now, so this recurses only once, and the byte may itself start
            // a block.
            return feed(byte);
        case State::Body: {
            body_[filled_++] = byte;
            // The check adds two CRC bytes, high byte first, or one checksum byte; body_ holds the
            // larger total, 130.
            std::size_t whole = 128 + (crc_ ? 2 : 1);
            if (filled_ < whole) return Event::None;
            state_ = State::Scan;
            std::span<const std::uint8_t> data(body_.data(), 128);
            bool good = crc_ ? crc16(data) == (body_[128] << 8 | body_[129]) : xmodem_checksum(data) == body_[128];
            return good ? Event::Block : Event::Bad;
        }
    }
    return Event::None;
}

}  // namespace zq::transfer
