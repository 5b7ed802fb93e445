#pragma once
// The shared call statistics STATS.BBS: read into the node's copy, and updated at the end of
// every call. Both hold the file exclusively from the read to the last write, so nodes ending
// calls at the same moment never lose each other's counts, callers or indicators.
namespace zq {
struct Node;
}

namespace zq::bulletins {

// Refreshes node.stats from the file (creating it when missing): counters and recent callers,
// the indicators or-combined with this node's, and this node's acknowledgements applied.
// False when the file could not be opened ("Statistics file not found").
bool read_stats(Node& node);

// The end-of-call update: the caller goes first in the recent callers, the counters grow (a
// call by the sysop counts nothing and resets the calls of today), the indicators the sysop
// saw are cleared for every node, and the file is rewritten in the current layout.
// Nothing is done for an empty caller name or "SYSTEM AVAILABLE".
bool write_stats(Node& node);

}  // namespace zq::bulletins
