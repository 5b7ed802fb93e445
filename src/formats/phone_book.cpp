/*
 * Converts the phone book's header, entries and pages between raw file bytes and structs, with
 * every field at a fixed offset. A page is built from its entries: PhonePage's decode and encode
 * slice the block and hand each 136-byte slice to PhoneEntry. Nothing here checks values or does
 * file access, so the offsets in each decode and encode pair must stay in step.
 */
#include "formats/phone_book.h"

#include <algorithm>

#include "formats/byte_order.h"

namespace zq::formats {

PhoneBookHeader PhoneBookHeader::decode(std::span<const std::uint8_t, kSize> bytes) {
    PhoneBookHeader header;
    header.prefix.decode(bytes.subspan(0, 50));
    header.suffix.decode(bytes.subspan(50, 50));
    header.redial_delay = get_u16(bytes, 100);
    header.init.decode(bytes.subspan(102, 154));
    return header;
}

std::array<std::uint8_t, PhoneBookHeader::kSize> PhoneBookHeader::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    std::span<std::uint8_t> to(bytes);
    prefix.encode(to.subspan(0, 50));
    suffix.encode(to.subspan(50, 50));
    put_u16(to, 100, redial_delay);
    init.encode(to.subspan(102, 154));
    return bytes;
}

// Tests the encoded form, so a non-zero byte in any field counts. An entry with a blank name but
// parity 'N' has 0x4E at byte 51 and is not empty.
bool PhoneEntry::empty() const {
    auto bytes = encode();
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

PhoneEntry PhoneEntry::decode(std::span<const std::uint8_t, kSize> bytes) {
    PhoneEntry entry;
    entry.name.decode(bytes.subspan(0, 30));
    entry.number.decode(bytes.subspan(30, 15));
    entry.rate.decode(bytes.subspan(45, 6));
    entry.parity = static_cast<char>(bytes[51]);
    entry.data_bits = get_u16(bytes, 52);
    entry.stop_bits = get_u16(bytes, 54);
    std::copy_n(bytes.begin() + 56, entry.rest.size(), entry.rest.begin());
    return entry;
}

std::array<std::uint8_t, PhoneEntry::kSize> PhoneEntry::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    std::span<std::uint8_t> to(bytes);
    name.encode(to.subspan(0, 30));
    number.encode(to.subspan(30, 15));
    rate.encode(to.subspan(45, 6));
    bytes[51] = static_cast<std::uint8_t>(parity);
    put_u16(to, 52, data_bits);
    put_u16(to, 54, stop_bits);
    std::copy(rest.begin(), rest.end(), bytes.begin() + 56);
    return bytes;
}

PhonePage PhonePage::decode(std::span<const std::uint8_t, kSize> bytes) {
    PhonePage page;
    // Entry 29, the last, covers bytes 3944 to 4079. The first<>() call turns the run-time slice
    // into the fixed-extent span that PhoneEntry::decode takes.
    for (std::size_t k = 0; k < kEntries; ++k)
        page.entries[k] = PhoneEntry::decode(bytes.subspan(k * PhoneEntry::kSize).first<PhoneEntry::kSize>());
    return page;
}

std::array<std::uint8_t, PhonePage::kSize> PhonePage::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    for (std::size_t k = 0; k < kEntries; ++k) {
        auto entry = entries[k].encode();
        std::copy(entry.begin(), entry.end(), bytes.begin() + static_cast<std::ptrdiff_t>(k * PhoneEntry::kSize));
    }
    return bytes;
}

}  // namespace zq::formats
