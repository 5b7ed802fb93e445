#pragma once
// Small archives laid out byte by byte: an ARC, LZH (level 0) and ZOO writer for the listing tests
// and their hostile variants.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::files::testing {

// DOS packed date of day.month.year.
constexpr std::uint16_t dos_date(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

struct Bytes {
    std::vector<std::uint8_t> data;

    Bytes& u8(std::uint8_t v) { data.push_back(v); return *this; }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(static_cast<std::uint8_t>(v >> 8)); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes& text(std::string_view s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
    // s in a field of width bytes, zero-padded.
    Bytes& field(std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
        return *this;
    }
    Bytes& fill(std::size_t count, std::uint8_t v = 0) { data.insert(data.end(), count, v); return *this; }
    Bytes& put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    std::string str() const { return std::string(data.begin(), data.end()); }
};

// One ARC entry with stored bytes of data; method 1 has the short header.
inline void arc_entry(Bytes& b, std::uint8_t method, std::string_view name, std::uint32_t length,
                      std::uint16_t date, std::string_view data) {
    b.u8(0x1A).u8(method).field(name, 13).u32(static_cast<std::uint32_t>(data.size())).u16(date).u16(0).u16(0);
    if (method != 1) b.u32(length);
    b.text(data);
}

// One level-0 LZH header and its stored bytes.
inline void lzh_entry(Bytes& b, std::string_view name, std::uint32_t length, std::uint16_t date, std::string_view data) {
    auto size = static_cast<std::uint8_t>(22 + name.size());   // from the method field to the end of the CRC
    b.u8(size).u8(0).text("-lh5-").u32(static_cast<std::uint32_t>(data.size())).u32(length).u16(0).u16(date)
        .u8(0x20).u8(0).u8(static_cast<std::uint8_t>(name.size())).text(name).u16(0).text(data);
}

struct ZooMember {
    std::string name;
    std::uint32_t length;
    std::uint32_t size;
    std::uint16_t date;
};

// A ZOO archive: the archive header, one 56-byte directory entry per member chained through the
// next offsets, and the empty trailer entry (next 0) that real archives end with.
inline Bytes zoo_archive(const std::vector<ZooMember>& members) {
    constexpr std::uint32_t kEntry = 56;
    Bytes b;
    b.field("ZOO 2.10 Archive.\x1A", 20).u32(0xFDC4A7DC).u32(34).u32(0).u8(2).u8(0);
    std::uint32_t at = 34;
    for (const ZooMember& m : members) {
        b.u32(0xFDC4A7DC).u8(1).u8(2).u32(at + kEntry).u32(0).u16(m.date).u16(0).u16(0).u32(m.length).u32(m.size)
            .u8(1).u8(0).u8(0).u8(0).u32(0).u16(0).field(m.name, 13).fill(kEntry - 51);
        at += kEntry;
    }
    b.u32(0xFDC4A7DC).u8(1).u8(0).u32(0).fill(kEntry - 10);
    return b;
}

}  // namespace zq::files::testing
