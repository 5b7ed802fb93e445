#pragma once
// The end of a call in the board's records: the call statistics, the logoff date text and the
// user log. Every way a call ends (the session loop, a front end's exit after the call, a
// delayed exit, the timed exit) goes through here, and it acts once per call.
#include <string>

namespace zq {
struct Node;
}

namespace zq::core {

// Starts a call's bookkeeping afresh (at the start of every call).
void begin_call_records(Node& node);
// Counts the call and appends it to the user log, unless that was already done for this call.
void record_call_end(Node& node);

// A name that the statistics count: more than four characters, not beginning with "+", and
// fewer than two characters that are neither letters nor blanks.
bool counts_in_statistics(const std::string& name);

}  // namespace zq::core
