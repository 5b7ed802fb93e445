#pragma once
// The board's side of a transfer link: the node's serial driver, clock, transfer window and screen.
// The one place where the transfer engines meet the Node; everything else here takes a link.
#include "transfer/transfer_link.h"

namespace zq {
struct Node;
}

namespace zq::transfer {

// The link stays valid while the node lives; the line rate and settings are those of the moment.
TransferLink node_link(Node& node);

}  // namespace zq::transfer
