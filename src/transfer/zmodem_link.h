#pragma once
// Zmodem headers and subpackets on the caller's line: the framing of zmodem_frame.h driven by the
// line's bytes and time-outs, shared by the receiver and the sender.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "transfer/line_channel.h"
#include "transfer/transfer_context.h"
#include "transfer/zmodem_frame.h"

namespace zq::transfer::zmodem {

// get_data results besides ZERROR, ZTIMEOUT, ZNOCARRIER and ZCAN: 100h plus the end letter.
inline constexpr int GOTCRCE = 0x100 + ZCRCE;
inline constexpr int GOTCRCG = 0x100 + ZCRCG;
inline constexpr int GOTCRCQ = 0x100 + ZCRCQ;
inline constexpr int GOTCRCW = 0x100 + ZCRCW;

inline constexpr std::size_t kMaxAttention = 1024;
inline constexpr std::size_t kGatherLimit = 32768;

class ZmodemLink {
public:
    ZmodemLink(TransferContext& context, LineChannel& line);

    // The next header's type (its bytes in header, its position in rx_position), or ZERROR,
    // ZTIMEOUT, ZNOCARRIER or ZCAN. The sysop's abort key cancels the exchange from here.
    int get_header(Header& header);
    // The next data subpacket: GOTCRCE..GOTCRCW with the bytes in data(), or an error result.
    int get_data(std::size_t max);
    std::span<const std::uint8_t> data() const { return reader_.data(); }
    std::uint8_t last_rx_format() const { return reader_.last_format(); }

    void send_hex_header(int type, const Header& header);
    void send_binary_header(int type, const Header& header);
    // A ZCRCG subpacket is gathered with the next ones into one write of up to about half a
    // second of the line (kGatherLimit on a line without a rate); any other frame, and every
    // read of the receiver's answer, sends what is gathered first.
    void send_data(std::span<const std::uint8_t> bytes, std::uint8_t end);
    // The header and first subpacket in one write, so streaming needs one system call per block.
    void send_binary_header_and_data(int type, const Header& header, std::span<const std::uint8_t> bytes,
                                     std::uint8_t end);
    void send_raw(std::string_view bytes);
    // True while gathered subpackets wait to be written.
    bool output_gathered() const { return !out_.empty(); }
    // Off after a line hit: a receiver in trouble must hear of every subpacket at once, or the
    // stale data it drops keeps it asking for positions again.
    void set_gathering(bool on) { gathering_ = on; }
    // Eight CANs 100 ms apart, then ten backspaces: every receiver and sender takes it as an abort.
    void cancel();
    // DDh sends a break, DEh pauses about two seconds; other bytes go as they are.
    void send_attention(std::span<const std::uint8_t> attention);
    // The frame's name in the window's status field, counting errors.
    void show_frame(int type, std::uint64_t position, std::uint16_t block_size);

    LineChannel& line() { return line_; }
    TransferContext& context() { return context_; }

    bool use_crc32_out = false;
    std::uint32_t rx_position = 0;
    std::uint16_t errors = 0;
    std::int64_t rx_timeout_ms = 10'000;

private:
    void flush_out();
    // Writes the gathered subpackets once they reach the gather size; true when it wrote.
    void send_gathered(std::uint8_t end);

    TransferContext& context_;
    LineChannel& line_;
    FrameReader reader_;
    std::vector<std::uint8_t> out_;
    FrameWriter writer_{out_};
    std::size_t gather_bytes_;
    bool gathering_ = true;
};

}  // namespace zq::transfer::zmodem
