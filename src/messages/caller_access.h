#pragma once
// The caller's access to the mail sections, as the logon set it.
#include "messages/section_access.h"

namespace zq {
struct Node;
}

namespace zq::messages {

// The caller's level and conference memberships from the call and the caller's record.
CallerAccess caller_access(const Node& node);

}  // namespace zq::messages
