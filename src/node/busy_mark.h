#pragma once
// The line's byte in the communications area says "busy" (4) for as long as a transfer or a door
// runs, so the other nodes do not page it; the old value comes back on every way out.
#include "node/communications_area.h"

namespace zq {
struct Node;
}

namespace zq::chat {

class BusyMark {
public:
    explicit BusyMark(Node& node);
    ~BusyMark();
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    Node& node_;
    int slot_ = -1;
    Activity saved_ = Activity::Free;
};

}  // namespace zq::chat
