/*
 * Closes a call's bookkeeping exactly once. begin_call_records clears a flag, the first
 * record_call_end sets it, and later ways out of the same call return at once. The statistics take
 * the call by its name alone, while the user log also leaves out the sysop and a call without a
 * caller.
 */
#include "core/call_records.h"

#include <cctype>

#include "bulletins/call_stats.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "users/user_log.h"

namespace zq::core {

bool counts_in_statistics(const std::string& name) {
    if (name.size() <= 4 || name.front() == '+') return false;
    int others = 0;
    for (char c : name)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ') ++others;
    // "AGENT 7" has one such character and counts; "USER 42" has two and does not.
    return others < 2;
}

void begin_call_records(Node& node) {
    node.session.call_recorded = false;
    node.session.logoff_online_text.clear();
}

void record_call_end(Node& node) {
    SessionState& session = node.session;
    if (session.call_recorded) return;
    session.call_recorded = true;
    if (counts_in_statistics(node.call.caller_name)) bulletins::write_stats(node);
    session.logoff_text = platform::date_text(node.clock.local_seconds());
    std::string_view name = platform::trim_trailing_blanks(node.call.caller_name);
    // A call that ended before a name was given has no caller to log.
    if (name.empty() || name == "System Available") return;
    if (!caller_is_sysop(node)) users::append_user_log(node);
}

}  // namespace zq::core
