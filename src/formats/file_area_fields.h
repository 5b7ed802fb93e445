#pragma once
// Field helpers shared by the file-area records: zero-terminated text in fixed-width fields. A text field keeps every byte it was decoded from, including what lies
// after the terminator, so a record that is read and written back is unchanged.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/byte_order.h"

namespace zq::formats {

template <std::size_t Width>
struct ZeroText {
    std::array<char, Width> bytes{};

    static constexpr std::size_t kWidth = Width;
    static constexpr std::size_t kMaxLength = Width - 1;

    // The text up to the first NUL; a field without one yields all its bytes.
    std::string_view text() const {
        auto end = std::find(bytes.begin(), bytes.end(), '\0');
        return {bytes.data(), static_cast<std::size_t>(end - bytes.begin())};
    }
    // Zero-fills the field, then copies at most kMaxLength characters. False when text was cut.
    bool set(std::string_view value) {
        bytes.fill('\0');
        std::size_t length = std::min(value.size(), kMaxLength);
        std::copy_n(value.begin(), length, bytes.begin());
        return length == value.size();
    }
    // The same, but the text may fill the whole field, leaving no terminator (readers stop at the
    // field's end): the phone book's editor lets a name or number take every byte.
    bool set_filling(std::string_view value) {
        bytes.fill('\0');
        std::size_t length = std::min(value.size(), Width);
        std::copy_n(value.begin(), length, bytes.begin());
        return length == value.size();
    }
    bool empty() const { return bytes[0] == '\0'; }

    void decode(std::span<const std::uint8_t> from) {
        for (std::size_t i = 0; i < Width; ++i) bytes[i] = static_cast<char>(from[i]);
    }
    void encode(std::span<std::uint8_t> to) const {
        for (std::size_t i = 0; i < Width; ++i) to[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    bool operator==(const ZeroText&) const = default;
};

}  // namespace zq::formats
