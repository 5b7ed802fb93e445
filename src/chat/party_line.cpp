#include "chat/party_line.h"

namespace zq::chat {

PartyLine::PartyLine(CommunicationsArea& area, int own_port) : area_(area), own_port_(own_port) {
    cursor_.fill(-1);
    refresh_alive();
}

void PartyLine::refresh_alive() {
    alive_ = 0;
    for (int slot = 0; slot < CommunicationsArea::kSlots; ++slot)
        if (slot == own_slot() || area_.slot_alive(slot + 1)) alive_ |= static_cast<std::uint8_t>(1u << slot);
}

std::uint8_t PartyLine::readers() const {
    std::uint8_t mask = 0;
    for (int slot = 0; slot < CommunicationsArea::kSlots; ++slot)
        if (slot != own_slot() && alive(slot) && is_chatting(area_.activity(slot)))
            mask |= static_cast<std::uint8_t>(1u << slot);
    return mask;
}

bool PartyLine::store(std::uint8_t character, Overwrite overwrite) {
    if (character == 0) return true;
    if (area_.ring_char(own_port_, position_) != 0) {
        release_read();
        if (area_.ring_char(own_port_, position_) != 0 && overwrite == Overwrite::No) return false;
    }
    // The marks go first: a reader that sees the new character must not find the old marks.
    area_.set_read_marks(own_port_, position_, 0);
    area_.set_ring_char(own_port_, position_, character);
    position_ = (position_ + 1) % kRingSize;
    return true;
}

void PartyLine::release_read() {
    const std::uint8_t wanted = readers();
    for (int position = 0; position < kRingSize; ++position) {
        if (area_.ring_char(own_port_, position) == 0) continue;
        if ((area_.read_marks(own_port_, position) & wanted) != wanted) continue;
        // Character before marks: a reader looks at its mark first, then at the character.
        area_.set_ring_char(own_port_, position, 0);
        area_.set_read_marks(own_port_, position, 0);
    }
}

bool PartyLine::unread(int writer_port, int position) const {
    const auto bit = static_cast<std::uint8_t>(1u << own_slot());
    if ((area_.read_marks(writer_port, position) & bit) != 0) return false;
    return area_.ring_char(writer_port, position) != 0;
}

std::optional<std::uint8_t> PartyLine::take(int writer_port) {
    if (writer_port < 1 || writer_port > CommunicationsArea::kSlots || writer_port == own_port_) return std::nullopt;
    int& cursor = cursor_[static_cast<std::size_t>(writer_port - 1)];
    // The unread characters are one run that ends where the writer writes next. Off that run
    // (a node that joins late, a writer that had to overwrite) the reader starts again at the
    // run's first character: the unread one whose predecessor is not unread.
    int position = cursor;
    if (position < 0 || !unread(writer_port, position)) {
        position = -1;
        for (int j = 0; j < kRingSize && position < 0; ++j)
            if (unread(writer_port, j) && !unread(writer_port, (j + kRingSize - 1) % kRingSize)) position = j;
        // A ring full of unread characters has no visible start: the writer's first fill began at 0.
        if (position < 0 && unread(writer_port, 0)) position = 0;
        if (position < 0) return std::nullopt;
    }
    std::uint8_t character = area_.ring_char(writer_port, position);
    area_.mark_read(writer_port, position, own_slot());
    cursor = (position + 1) % kRingSize;
    return character;
}

}  // namespace zq::chat
