#include "core/call_records.h"

#include <cctype>

#include "bulletins/call_stats.h"
#include "node/node.h"
#include "platform/clock.h"
#include "users/user_log.h"

namespace zq::core {

bool counts_in_statistics(const std::string& name) {
    if (name.size() <= 4 || name.front() == '+') return false;
    int others = 0;
    for (char c : name)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ') ++others;
    return others < 2;
}

void begin_call_records(Node& node) { node.session.call_recorded = false; }

void record_call_end(Node& node) {
    SessionState& session = node.session;
    if (session.call_recorded) return;
    session.call_recorded = true;
    if (counts_in_statistics(node.call.caller_name)) bulletins::write_stats(node);
    session.logoff_text = platform::date_text(node.clock.local_seconds());
    std::string name = node.call.caller_name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string sysop = node.config.sysop_name_upper;
    while (!sysop.empty() && sysop.back() == ' ') sysop.pop_back();
    // A call that ended before a name was given has no caller to log.
    if (name.empty() || name == "System Available") return;
    if (sysop.empty() || name != sysop) users::append_user_log(node);
}

}  // namespace zq::core
