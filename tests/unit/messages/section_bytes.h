/*
 * Builds the bytes of a section file by hand, so that tests have input that does not depend on the
 * code they check. SectionBytes starts with two counters, and each add appends a 256-byte header
 * and its text and links it to the message before. The put and get helpers read and write
 * little-endian numbers at byte offsets, and tests also use them to change single fields
 * afterwards. The caller must keep offsets inside the buffer.
 */
#pragma once
// Test support: section files built byte by byte, without the codec under test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace zq::messages::testing {

using Bytes = std::vector<std::uint8_t>;

// Low byte first: 0x1234 is stored as 34 12. Bits above the lowest 16 are dropped.
inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t get32(const Bytes& b, std::size_t at) {
    // The top byte is made unsigned before the shift, since a value of 0x80 or more shifted by 24
    // would not fit a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// One message as raw bytes; next/previous are filled in by SectionBytes unless forced.
struct RawMessage {
    RawMessage(std::int32_t number_, std::string text_, bool deleted_ = false, std::string from_ = {},
               std::string to_ = {}, std::string subject_ = {}, std::int64_t force_next_ = -1)
        : number(number_), text(std::move(text_)), deleted(deleted_), from_name(std::move(from_)),
          to_name(std::move(to_)), subject(std::move(subject_)), force_next(force_next_) {}

    std::int32_t number = 0;
    std::string text;
    bool deleted = false;
    std::string from_name;
    std::string to_name;
    std::string subject;
    std::int64_t force_next = -1;   // >= 0: write this next offset instead of the true one
};

// A section file: counters, then each message's header and text, chained as the format wants.
class SectionBytes {
public:
    // The counters are stored as given and not updated by add, so a test can choose values that
    // differ from what it adds.
    SectionBytes(std::int32_t highest, std::int32_t count) : bytes_(8, 0) {
        put32(bytes_, 0, static_cast<std::uint32_t>(highest));
        put32(bytes_, 4, static_cast<std::uint32_t>(count));
    }
    SectionBytes& add(const RawMessage& m) {
        const std::size_t at = bytes_.size();
        // The new bytes are zero, so fields not set below read as zero and shorter strings end in
        // zeros.
        bytes_.resize(at + 256 + m.text.size(), 0);
        put32(bytes_, at + 0, static_cast<std::uint32_t>(m.number));
        std::memcpy(&bytes_[at + 8], "Mon Jan 05 10:00:00 2026", 24);
        bytes_[at + 55] = m.deleted ? 1 : 0;
        // The strings are copied without a length check, so they must fit their fields: the
        // writer's name, for one, has the 36 bytes from 128 to 164.
        std::memcpy(&bytes_[at + 56], m.subject.data(), m.subject.size());
        std::memcpy(&bytes_[at + 128], m.from_name.data(), m.from_name.size());
        std::memcpy(&bytes_[at + 164], m.to_name.data(), m.to_name.size());
        // The next offset is where this message ends, so for the last one it equals the file size.
        // A first message with the text "one" starts at 8 and points to 8 + 256 + 3 = 267.
        const std::int64_t next = m.force_next >= 0 ? m.force_next : static_cast<std::int64_t>(at + 256 + m.text.size());
        put32(bytes_, at + 204, static_cast<std::uint32_t>(next));
        put32(bytes_, at + 208, static_cast<std::uint32_t>(last_));
        put16(bytes_, at + 212, static_cast<std::uint32_t>(m.text.size()));
        std::memcpy(&bytes_[at + 256], m.text.data(), m.text.size());
        last_ = at;
        return *this;
    }
    SectionBytes& garbage(std::size_t count, std::uint8_t value = 0x5A) {
        // Neither the counters nor the links change, so the chain leads to the start of these
        // bytes.
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    // Offset of the message added last; 0 means none yet, which is what the first message stores
    // as its previous offset.
    std::size_t last_ = 0;
};

}  // namespace zq::messages::testing
