#pragma once
// SeaLink on the wire: the file header carried in block 0, the numbered answers, and the reader
// that finds blocks in what a sender puts on the line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zq::transfer {

// Block 0, 128 bytes:
//   offset  width  field
//   0       4      file length, little-endian (0 in a received block 0: end of the batch)
//   4       2      DOS time-of-day word of the file, little-endian (ignored on receipt)
//   6       2      zero
//   8       17     file name without path, NUL-terminated
//   25      15     sending program, NUL-terminated
//   40      1      fast-mode flag: always 0 from us, ignored on receipt
//   41      87     zero
struct SealinkFileHeader {
    static constexpr std::size_t kSize = 128;
    static constexpr std::size_t kNameWidth = 17;
    static constexpr std::size_t kProgramWidth = 15;

    std::uint32_t length = 0;
    std::uint16_t dos_time = 0;
    std::string name;     // at most 16 bytes sent; a received one may fill its field
    std::string program;  // likewise 14 and 15

    std::array<std::uint8_t, kSize> encode() const;
    // Texts are read up to their NUL or the end of their field; the name loses any drive and
    // directory part.
    static SealinkFileHeader decode(std::span<const std::uint8_t, kSize> block);
};

// The full block number an answer's 8-bit number stands for, given the next block to send; -1
// when it is not one of the last 127 blocks sent.
std::int64_t sealink_answer_block(std::int64_t next_to_send, std::uint8_t number);

// Finds blocks in the receiver's input: SOH, number, complement, 128 data bytes and the check.
// A header is reported first so the receiver can decide to take the block or let it pass.
class SealinkBlockReader {
public:
    enum class Event {
        None,    // more bytes needed
        Eot,     // an EOT outside a block
        Header,  // a block header: call take_block() or pass_block()
        Block,   // a whole block whose check is good: data()
        Bad,     // a whole block whose check failed
    };

    void set_crc(bool crc) { crc_ = crc; }
    // Forgets any partial block and looks for the next start.
    void reset() { state_ = State::Scan; }
    Event feed(std::uint8_t byte);
    void take_block() { if (state_ == State::Decide) { state_ = State::Body; filled_ = 0; } }
    void pass_block() { if (state_ == State::Decide) state_ = State::Scan; }
    bool inside_block() const { return state_ != State::Scan; }
    std::uint8_t number() const { return number_; }
    std::span<const std::uint8_t, 128> data() const { return std::span<const std::uint8_t, 128>(body_.data(), 128); }

private:
    enum class State {
        Scan,        // waiting for SOH or EOT; anything else is line noise
        Number,      // after SOH
        Complement,  // after the number
        Decide,      // header reported, waiting for take_block or pass_block
        Body,        // data and check bytes
    };

    State state_ = State::Scan;
    bool crc_ = true;
    std::uint8_t number_ = 0;
    std::size_t filled_ = 0;
    std::array<std::uint8_t, 130> body_{};
};

}  // namespace zq::transfer
