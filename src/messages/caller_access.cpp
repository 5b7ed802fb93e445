/*
 * Gathers the caller's level and conference memberships into one value for access checks.
 */
#include "messages/caller_access.h"

#include "node/node.h"

namespace zq::messages {

CallerAccess caller_access(const Node& node) {
    CallerAccess access;
    access.level = node.call.caller_level;
    // Conferences count from 1, their array slots from 0.
    for (int k = 1; k <= static_cast<int>(core::kConferenceCount); ++k)
        access.conferences[static_cast<std::size_t>(k - 1)] = node.user.record.member_of(k);
    return access;
}

}  // namespace zq::messages
