#pragma once
// Whose message it is: the writer's and the addressee's messages are theirs, every message is the
// sysop's, and a caller without a record owns none.
#include <cstdint>
#include <string>

#include "formats/message_header.h"

namespace zq::messages {

struct CallerIdentity {
    std::int32_t record_number = 0;   // in the user file, from 1; 0 = none
    std::string name;                 // as kept in the user file (upper case)
    int level = 0;
};

// True when the message is neither from nor to the caller (the sysop excepted); always true for a
// caller without a record. A caller number in the header counts only together with an empty name
// or the caller's own: record numbers move when a user file is converted, names do not.
bool not_mine(const formats::MessageHeader& header, const CallerIdentity& caller);

}  // namespace zq::messages
