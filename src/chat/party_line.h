#pragma once
// One node's side of the party line in the communications area: the characters its caller
// types go into its own 20-byte ring, and it shows the characters of the other nodes' rings.
//
// Contract (every node in a conversation keeps it, so nothing typed is lost or reordered):
// - A writer stores characters at consecutive positions, wrapping from 19 to 0, and never over a
//   character that a reader has not marked yet (store() refuses; the caller retries, and after
//   its patience runs out stores with Overwrite::Yes). Before storing it clears the position's
//   marks.
// - A position is freed (character and marks zeroed) by its writer only when every other node in
//   a conversation (activity bit 7 set, slot alive) has marked it, so the first keystrokes of a
//   chat wait for the partner who is still entering.
// - A reader marks a character with an atomic or of its own bit and follows each writer's ring
//   from where it last read (a new reader from the oldest unread character), so characters
//   come out in the order they were written, also across the wrap.
#include <array>
#include <cstdint>
#include <optional>

#include "node/communications_area.h"

namespace zq::chat {

enum class Overwrite { No, Yes };

class PartyLine {
public:
    static constexpr int kRingSize = static_cast<int>(CommunicationsArea::kSlotBytes);

    // own_port: this node's port (1-8).
    PartyLine(CommunicationsArea& area, int own_port);

    // Looks again at which slots still have a running node (a few system calls: the caller
    // does it now and then, not on every pass).
    void refresh_alive();
    bool alive(int slot) const { return (alive_ & (1u << (slot & 7))) != 0; }
    // The other slots in a conversation now: activity bit 7 set and alive.
    std::uint8_t readers() const;

    // Stores a typed character at the next position of the own ring; false (nothing stored)
    // while the character there is still unread and overwrite is No.
    bool store(std::uint8_t character, Overwrite overwrite = Overwrite::No);
    // Frees every position of the own ring that all readers have shown.
    void release_read();
    // The next character of the ring of the node on writer_port that this node has not shown,
    // marked as shown; nothing when there is none.
    std::optional<std::uint8_t> take(int writer_port);

    int own_slot() const { return own_port_ - 1; }

private:
    bool unread(int writer_port, int position) const;

    CommunicationsArea& area_;
    int own_port_;
    int position_ = 0;
    std::array<int, CommunicationsArea::kSlots> cursor_;   // -1: not yet on the writer's run
    std::uint8_t alive_ = 0xFF;
};

}  // namespace zq::chat
