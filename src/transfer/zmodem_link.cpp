/*
 * Runs Zmodem frames over a line: arriving bytes go to the reader, whose events become return
 * codes, and outgoing frames are written to out_ before they are sent. get_header and get_data
 * flush out_ first, since the other side cannot answer what it has not been sent. They share one
 * reader, and bytes it did not take are left in the line for the next call.
 */
#include "transfer/zmodem_link.h"

#include <algorithm>


namespace zq::transfer::zmodem {

namespace {

// Twice the line rate in bytes of garbage before a header is given up as bad.
std::size_t garbage_limit(const TransferLink& link) {
    // With no rate known the limit is 2 * 38400 = 76800, the same as FrameReader's default.
    std::size_t rate = link.line_rate ? link.line_rate : 38400;
    return 2 * rate;
}

// Half a second of the line: an answer to trouble waits at most that long behind our output.
std::size_t gather_bytes(const TransferLink& link) {
    if (link.line_rate == 0) return kGatherLimit;
    // At ten bits a byte, 38400 gives 1920 bytes if kGatherLimit allows it; below 20480 the floor
    // of 1024 takes over.
    return std::clamp<std::size_t>(link.line_rate / 20, 1024, kGatherLimit);
}

}  // namespace

ZmodemLink::ZmodemLink(TransferContext& context, LineChannel& line)
    : context_(context), line_(line), reader_(garbage_limit(context.link)), gather_bytes_(gather_bytes(context.link)) {}

// Returns a frame type or one of the negative results. The timeout applies to each wait for bytes,
// not to the whole header; on a line that keeps delivering noise, the garbage limit ends the
// search.
int ZmodemLink::get_header(Header& header) {
    if (!out_.empty()) flush_out();
    reader_.expect_header();
    for (;;) {
        if (context_.abort_requested()) {
            cancel();
            context_.display.message("Cancelled");
            return ZCAN;
        }
        int status = 0;
        auto bytes = line_.available(rx_timeout_ms, status);
        if (bytes.empty()) return status == kNoCarrier ? ZNOCARRIER : ZTIMEOUT;
        FrameEvent event;
        line_.consume(reader_.feed(bytes, event));
        switch (event.kind) {
            case FrameEvent::Kind::None:
                continue;
            case FrameEvent::Kind::Header:
                header = event.header;
                // Set for each good header, so after one that carries flags it holds no real
                // position.
                rx_position = header_position(header);
                return event.type;
            case FrameEvent::Kind::Cancelled:
                return ZCAN;
            case FrameEvent::Kind::BadHeader:
                ++errors;
                context_.display.message("Bad Header");
                return ZERROR;
            default:
                ++errors;
                return ZERROR;
        }
    }
}

int ZmodemLink::get_data(std::size_t max) {
    if (!out_.empty()) flush_out();
    reader_.expect_data(max);
    for (;;) {
        int status = 0;
        auto bytes = line_.available(rx_timeout_ms, status);
        if (bytes.empty()) {
            if (status == kNoCarrier) context_.display.message("Lost carrier");
            return status == kNoCarrier ? ZNOCARRIER : ZTIMEOUT;
        }
        FrameEvent event;
        line_.consume(reader_.feed(bytes, event));
        switch (event.kind) {
            case FrameEvent::Kind::None:
                continue;
            case FrameEvent::Kind::Data:
                // Lifts the end letter above the frame types: ZCRCW gives 0x16B, which cannot be
                // mistaken for ZCAN or an error.
                return 0x100 + event.end;
            case FrameEvent::Kind::Cancelled:
                context_.display.message("CAN");
                return ZCAN;
            case FrameEvent::Kind::LongPacket:
                ++errors;
                context_.display.message("Long packet");
                return ZERROR;
            case FrameEvent::Kind::BadData:
                ++errors;
                context_.display.message("Debris");
                return ZERROR;
            default:
                ++errors;
                return ZERROR;
        }
    }
}

void ZmodemLink::flush_out() {
    line_.send(out_);
    out_.clear();
}

void ZmodemLink::send_hex_header(int type, const Header& header) {
    writer_.hex_header(type, header);
    flush_out();
    line_.drain();
}

void ZmodemLink::send_binary_header(int type, const Header& header) {
    writer_.binary_header(type, header, use_crc32_out);
    flush_out();
}

// Holds back only ZCRCG subpackets, which expect no reply, while gathering_ is on and out_ is
// below gather_bytes_. Any other end letter sends what was held along with its own subpacket.
void ZmodemLink::send_gathered(std::uint8_t end) {
    if (end == ZCRCG && gathering_ && out_.size() < gather_bytes_) return;
    flush_out();
    if (end == ZCRCW) line_.drain();
}

// use_crc32_out must not change between a binary header and its subpackets: the reader takes the
// CRC length from the header.
void ZmodemLink::send_data(std::span<const std::uint8_t> bytes, std::uint8_t end) {
    writer_.data(bytes, end, use_crc32_out);
    send_gathered(end);
}

void ZmodemLink::send_binary_header_and_data(int type, const Header& header, std::span<const std::uint8_t> bytes,
                                             std::uint8_t end) {
    writer_.binary_header(type, header, use_crc32_out);
    writer_.data(bytes, end, use_crc32_out);
    send_gathered(end);
}

void ZmodemLink::send_raw(std::string_view bytes) {
    writer_.raw(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    flush_out();
}

void ZmodemLink::cancel() {
    // What was gathered is of no use to a receiver about to be cancelled.
    out_.clear();
    // Five in a row are enough for our own reader, so eight leave three to lose; the pauses add up
    // to 800 ms.
    for (int i = 0; i < 8; ++i) {
        line_.send_byte(ZDLE);
        line_.pause_ms(100);
    }
    send_raw("\b\b\b\b\b\b\b\b\b\b");
    line_.drain();
}

// 0xDD and 0xDE stand for a break and a pause and are not sent themselves. The rest goes out
// unescaped, past the writer.
void ZmodemLink::send_attention(std::span<const std::uint8_t> attention) {
    if (!out_.empty()) flush_out();
    for (std::uint8_t byte : attention) {
        if (byte == 0xDD) line_.send_break();
        else if (byte == 0xDE) line_.pause_ms(1900);
        else line_.send_byte(byte);
    }
}

void ZmodemLink::show_frame(int type, std::uint64_t position, std::uint16_t block_size) {
    bool error = type < 0 || type == ZNAK || type == ZABORT || type == ZRPOS || type == ZFERR || type >= ZFREECNT;
    // A block size of 0 gives block 0 instead of a division by zero.
    auto block = static_cast<std::uint32_t>(block_size ? position / block_size : 0);
    context_.display.show(frame_name(type), error, block_size, block);
}

}  // namespace zq::transfer::zmodem
