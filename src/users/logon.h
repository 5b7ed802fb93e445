#pragma once
// The logon: the caller's name, the password or the registration of a new caller, and the
// board's access rules (subscription, node minimum level, calls per day, 300-baud time).
#include <cstdint>

#include "formats/user_record.h"

namespace zq {
struct Node;
}

namespace zq::users {

// Returns when the caller is logged on or the call has ended (every refusal disconnects).
void logon(Node& node);

// Asks a known caller for the password (four tries), takes the record over and starts or
// continues the day's figures. False when the caller was refused or left.
bool check_password(Node& node);

// The subscription ran out before `today` (local seconds). Two-digit years above 80 are 19yy,
// the others 20yy.
bool subscription_expired(const formats::UserRecord& record, std::int64_t today);

// Both local times fall on the same calendar day (year included).
bool same_day(std::int64_t first, std::int64_t second);

}  // namespace zq::users
