#pragma once
// The LAN area: the block the nodes of one machine share for LAN chat, in shared memory beside
// the communications area. The layout is kept as the board's other programs know it:
//
//   offset  size  contents
//   0       70    area names, entry a at 10 * a
//   70      14    name numbers, 16-bit, entry a at 70 + 2 * a (0: the area is not available)
//   84      10    tags of the ten stored lines (the name number their datagram came with)
//   94      810   ten stored lines of 81 bytes, line i at 94 + 81 * i, zero-terminated
//   904     1     write index of the stored lines, 0-9
//   905     870   six receive slots of 145 bytes (not used: the network is read directly)
//   1775    1160  sysop send slots: port p at 1775 + 145 * (p - 1), a 64-byte block and the line
//   2935    1160  caller send slots: port p at 2935 + 145 * (p - 1), the same form
//   4095    1     lines stored so far, modulo 256 (ours: tells a node how many it missed)
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "chat/lan_datagram.h"
#include "node/communications_area.h"

namespace zq::chat {

enum class LanSide { Sysop, Caller };

class LanArea {
public:
    static constexpr int kStoredLines = 10;
    static constexpr std::size_t kTagOffset = 84;
    static constexpr std::size_t kLineOffset = 94;
    static constexpr std::size_t kWriteIndexOffset = 904;
    static constexpr std::size_t kSysopSlotOffset = 1775;
    static constexpr std::size_t kCallerSlotOffset = 2935;
    static constexpr std::size_t kSlotBytes = 145;
    static constexpr std::size_t kSlotLineOffset = 64;
    static constexpr std::size_t kCountOffset = 4095;

    // The LAN area of the machine whose communications area is comm_name; a private one when
    // shared memory cannot be had.
    static std::unique_ptr<LanArea> open(const std::string& comm_name);

    std::uint16_t name_number(int area) const;
    std::uint8_t write_index() const;
    std::uint8_t stored_count() const { return block_->byte(kCountOffset); }

    // Stores a received line (tag and text) at the write index and advances it.
    void store(const std::array<std::uint8_t, kLanLineBytes>& line);
    // The stored line i: its tag and its text (80 bytes, zero-terminated).
    std::uint8_t tag(int index) const;
    std::string text(int index) const;
    // Zeroes the text of the ten stored lines (tags and write index stay).
    void clear_lines();
    // Keeps the line a node sends in its send slot.
    void keep_sent(LanSide side, int port, const std::array<std::uint8_t, kLanLineBytes>& line);

private:
    explicit LanArea(std::unique_ptr<CommunicationsArea> block);
    std::unique_ptr<CommunicationsArea> block_;
};

}  // namespace zq::chat
