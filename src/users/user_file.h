#pragma once
// The user file: one 256-byte record per caller, shared by every node. The caller's record is
// read once at logon and written back whenever the call ends or may end.
//
// Readers hold the file deny-write for one search, writers deny-all for one write. A write
// searches, then takes the file deny-all, checks that the record found still carries the
// caller's name (searching again under the lock when it does not) and merges the call into the
// record as it is in the file at that moment; a new caller is appended at the end the lock
// shows. So two nodes never lose each other's records or write one caller twice.
#include <cstdint>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::users {

inline constexpr std::string_view kNotUpdatedText = "User File Not Updated. Caller Was: %s";
inline constexpr std::string_view kReasonNameMissing = "Reason: Caller Name Missing";
inline constexpr std::string_view kReasonPasswordMissing = "Reason: Password Missing (Perhaps not Provided)";
inline constexpr std::string_view kReasonNoAccess = "Reason: Unable to Access User ID File";
inline constexpr std::string_view kReasonDeleted = "Reason: Caller Deleted by the Sysop";

// Looks name up (upper-cased here), comparing whole names exactly. Found: the record becomes
// node.user.found and its name the looked-up name. Not found: node.user.found is cleared,
// the looked-up name emptied, and a remote caller at 300 bit/s below min_baud_rate is refused
// ("Low Baud Caller"). Returns the record number (from 1), 0 when not found or the caller left
// while the file was held. A file that cannot be opened ends the program (exit code 6).
std::int32_t find_user(Node& node, std::string_view name);

// Writes the current caller's record back to the user file; call_ending marks a write at or
// near the end of the call (the last call is then stamped now; otherwise with the time taken
// over at logon while the caller is on line). A record that cannot be written is reported in the
// caller log ("User File Not Updated") with its reason.
void update_user(Node& node, bool call_ending);

}  // namespace zq::users
