/*
 * Saves the activity of this node's slot, sets it to Busy and puts the saved value back on
 * destruction.
 */
#include "node/busy_mark.h"

#include "node/node.h"

namespace zq::chat {

BusyMark::BusyMark(Node& node) : node_(node) {
    CommunicationsArea* area = node.comm_area.get();
    int slot = node.config.modem_port - 1;
    if (area == nullptr || slot < 0 || slot >= CommunicationsArea::kSlots) return;
    slot_ = slot;
    saved_ = area->activity(slot);
    area->set_activity(slot, Activity::Busy);
}

BusyMark::~BusyMark() {
    // slot_ is still -1 when the constructor marked nothing.
    if (slot_ >= 0 && node_.comm_area) node_.comm_area->set_activity(slot_, saved_);
}

}  // namespace zq::chat
