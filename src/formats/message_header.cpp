/*
 * Converts message headers and the section file's own header between structs and little-endian
 * bytes at fixed offsets. Each decode wraps its input in a Reader and each encode fills a zeroed
 * array through a Writer. The two directions list the same offsets separately, so a layout change
 * must be made in both or records will no longer survive a round trip.
 */
#include "formats/message_header.h"

#include <algorithm>

#include "formats/byte_order.h"

namespace zq::formats {
namespace {

// Field-by-field readers and writers over a fixed record; the offsets are the layout table's.
class Reader {
public:
    // Keeps only a view, so the bytes must outlive the Reader. Offsets are not checked here; the
    // fixed-length spans that decode takes guarantee the record's size.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t u8(std::size_t at) const { return bytes_[at]; }
    std::uint16_t u16(std::size_t at) const { return get_u16(bytes_, at); }
    std::uint32_t u32(std::size_t at) const { return get_u32(bytes_, at); }
    std::int32_t s32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    // The width comes from the destination array's type, so resizing a field's array also changes
    // how many bytes are read.
    template <std::size_t N>
    void copy(std::size_t at, std::array<std::uint8_t, N>& out) const {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class Writer {
public:
    explicit Writer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
    void u8(std::size_t at, std::uint8_t value) { bytes_[at] = value; }
    void u16(std::size_t at, std::uint16_t value) { put_u16(bytes_, at, value); }
    void u32(std::size_t at, std::uint32_t value) { put_u32(bytes_, at, value); }
    // The cast keeps the bit pattern: -1 is stored as four FF bytes and s32 in the Reader turns it
    // back into -1.
    void s32(std::size_t at, std::int32_t value) { u32(at, static_cast<std::uint32_t>(value)); }
    template <std::size_t N>
    void copy(std::size_t at, const std::array<std::uint8_t, N>& in) {
        std::copy(in.begin(), in.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }

private:
    std::span<std::uint8_t> bytes_;
};

}  // namespace

MessageHeader MessageHeader::decode(std::span<const std::uint8_t, kSize> bytes) {
    const Reader in(bytes);
    MessageHeader h;
    h.number = in.s32(0);
    h.from_caller = in.u16(4);
    h.to_caller = in.u16(6);
    in.copy(8, h.posted.bytes);
    h.private_flag = in.u8(36);
    // An odd offset is fine because the value is put together byte by byte, with no need for
    // alignment.
    h.reply_to = in.s32(37);
    h.reply = in.s32(41);
    h.received = in.u8(45);
    h.reply_exists = in.u32(46);
    // Reserved bytes are kept and written back by encode, so updating a header doesn't wipe them.
    in.copy(50, h.reserved_50);
    h.flagged_for_deletion = in.u8(54);
    h.deleted = in.u8(55);
    in.copy(56, h.subject.bytes);
    in.copy(128, h.from_name.bytes);
    in.copy(164, h.to_name.bytes);
    h.destination_net = in.u16(200);
    h.destination_node = in.u16(202);
    h.next_offset = in.s32(204);
    h.previous_offset = in.s32(208);
    h.text_length = in.u16(212);
    h.attributes = in.u16(214);
    h.origin_net = in.u16(216);
    h.origin_node = in.u16(218);
    in.copy(220, h.reserved_220);
    in.copy(222, h.sent.bytes);
    in.copy(242, h.reserved_242);
    return h;
}

std::array<std::uint8_t, MessageHeader::kSize> MessageHeader::encode() const {
    // Zeroed first, so a byte that no field covers is written as zero and not as leftover memory.
    std::array<std::uint8_t, kSize> bytes{};
    Writer out(bytes);
    out.s32(0, number);
    out.u16(4, from_caller);
    out.u16(6, to_caller);
    out.copy(8, posted.bytes);
    out.u8(36, private_flag);
    out.s32(37, reply_to);
    out.s32(41, reply);
    out.u8(45, received);
    out.u32(46, reply_exists);
    out.copy(50, reserved_50);
    out.u8(54, flagged_for_deletion);
    out.u8(55, deleted);
    out.copy(56, subject.bytes);
    out.copy(128, from_name.bytes);
    out.copy(164, to_name.bytes);
    out.u16(200, destination_net);
    out.u16(202, destination_node);
    out.s32(204, next_offset);
    out.s32(208, previous_offset);
    out.u16(212, text_length);
    out.u16(214, attributes);
    out.u16(216, origin_net);
    out.u16(218, origin_node);
    out.copy(220, reserved_220);
    out.copy(222, sent.bytes);
    out.copy(242, reserved_242);
    return bytes;
}

SectionFileHeader SectionFileHeader::decode(std::span<const std::uint8_t, kSize> bytes) {
    const Reader in(bytes);
    // The values are given by position, so the order must stay the one encode uses: highest_number
    // at 0, message_count at 4.
    return SectionFileHeader{in.s32(0), in.s32(4)};
}

std::array<std::uint8_t, SectionFileHeader::kSize> SectionFileHeader::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    Writer out(bytes);
    out.s32(0, highest_number);
    out.s32(4, message_count);
    return bytes;
}

}  // namespace zq::formats
