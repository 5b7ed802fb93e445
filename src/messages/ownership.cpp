/*
 * Tests a message header's sender and recipient fields against the caller, with the missing record
 * and the sysop level settled first.
 */
#include "messages/ownership.h"

#include "node/access.h"

namespace zq::messages {
namespace {

template <std::size_t N>
bool names_caller(std::uint16_t number, const formats::FixedText<N>& name, const CallerIdentity& caller) {
    const std::string text = name.text();
    if (!caller.name.empty() && text == caller.name) return true;
    // Number 12 with an empty name matches record 12; beside someone else's name it does not.
    return number != 0 && static_cast<std::int32_t>(number) == caller.record_number && text.empty();
}

}  // namespace

bool not_mine(const formats::MessageHeader& header, const CallerIdentity& caller) {
    if (caller.record_number == 0) return true;
    if (caller.level >= kSysopLevel) return false;
    return !names_caller(header.from_caller, header.from_name, caller) &&
           !names_caller(header.to_caller, header.to_name, caller);
}

}  // namespace zq::messages
