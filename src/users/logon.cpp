/*
 * Takes a call from the name questions to the point where the caller may use the board. logon has
 * identify_caller settle the name and record number, then sends a known caller to check_password
 * and a new one to new_caller_setup. Both leave the record in node.user.record and the level in
 * node.call.caller_level. The access rules then work on those in a fixed order, since the level
 * can change on the way. Refusals are carried out by disconnecting, so logon tests
 * io::caller_connected before going on.
 */
#include "users/logon.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "bulletins/comments.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "io/disconnect.h"
#include "io/display_file.h"
#include "io/display_file.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "users/caller_names.h"
#include "users/new_caller.h"
#include "users/password.h"
#include "users/registration.h"
#include "users/user_file.h"

namespace zq::users {
namespace {

constexpr int kNameAttempts = 4;
constexpr int kPasswordTries = 4;
constexpr std::size_t kNameAnswerLength = 29;
constexpr std::size_t kNameLimit = 27;     // first name, blank and last name
constexpr std::size_t kChatNameBytes = 30;

void unable_to_determine(Node& node) {
    io::put_line(node, "Unable to Determine Caller's Name");
    io::disconnect_caller(node);
}

// The name questions, until a name of the allowed length was given or the caller left.
void ask_caller_name(Node& node) {
    std::string sysop = sysop_name(node.config);
    std::string& name = node.call.caller_name;
    // A name already present is kept and nothing is asked, which is how a resumed call gets past
    // the questions.
    while (name.empty() && io::caller_connected(node)) {
        std::string line = platform::upper_case(io::ask(node, "What is your First Name? ", kNameAnswerLength, io::Echo::Text));
        std::size_t start = line.find_first_not_of(' ');
        line = start == std::string::npos ? std::string() : line.substr(start);
        std::size_t blank = line.find(' ');
        std::string first = line.substr(0, blank);
        std::string last;
        // first never holds a blank, so only a one-word sysop name can match here. It needs no
        // last name and leaves the loop as, say, "SYSOP " with a trailing blank, which
        // normalise_name removes later.
        bool is_sysop = !sysop.empty() && first == sysop;
        if (blank != std::string::npos && !is_sysop) {
            std::size_t rest = line.find_first_not_of(' ', blank);
            if (rest != std::string::npos) last = line.substr(rest);
        }
        if (last.empty() && !is_sysop) {
            last = platform::upper_case(io::ask(node, "What is Your Last Name?  ", kNameAnswerLength, io::Echo::Text));
            if (!io::caller_connected(node)) return;
        }
        // The 1 is the blank: "JOHN" and "SMITH" count as 4 + 1 + 5 = 10. name is still empty when
        // this fails, so the loop asks again.
        if (first.size() + 1 + last.size() > kNameLimit) {
            io::put_line(node, "Maximum is 29 Characters");
            continue;
        }
        name = first + " " + last;
    }
}

// A new name's format and the configured fragments; false when the caller was refused.
bool new_name_acceptable(Node& node) {
    const std::string& name = node.call.caller_name;
    bool problem = false;
    if (!name_is_plausible(name, node.config.sysop_name)) {
        io::put_line(node, "Your Name has Been Found to be Unacceptably Formatted for Some Reason");
        problem = true;
    }
    std::string fragment_line;
    for (const std::string& fragment : node.config.illegal_name_fragment) {
        // An empty fragment would be found in every name, so it has to be skipped.
        if (fragment.empty() || fragment == "NONE") continue;
        if (name.find(platform::upper_case(fragment)) == std::string::npos) continue;
        fragment_line = io::format_text("Name Problem - (%s) I don't Like %s", name.c_str(), fragment.c_str());
        problem = true;
    }
    if (!problem) return true;
    if (!fragment_line.empty()) io::put_line(node, fragment_line);
    io::put_line(node, "Session Abort - Illegal Logon Attempt - If This is Incorrect,");
    if (io::ask_yes_no(node, "Would You Like to Explain in a Comment? ") == 'Y')
        bulletins::leave_comment(node, bulletins::CommentReason::IllegalLogon);
    node.call.caller_name.clear();
    io::disconnect_caller(node);
    return false;
}

// Step 2 of the logon: true when a known caller was found or a new caller confirmed his name.
bool identify_caller(Node& node) {
    std::string& name = node.call.caller_name;
    for (int attempt = 1;; ++attempt) {
        io::set_colour(node, io::kColourMenu);
        if (!node.call.resumed_call) name.clear();
        ask_caller_name(node);
        if (!io::caller_connected(node)) return false;
        // Tested after the questions, so with kNameAttempts at 4 a fifth name is still asked for
        // but no longer looked at.
        if (attempt > kNameAttempts) {
            unable_to_determine(node);
            return false;
        }
        if (!name_has_only_name_characters(name)) {
            io::put_line(node, "Names Must Contain Only Alpha Characters");
            name.clear();
            continue;
        }
        // The blank counts, so "AL B" with 4 characters is sent back and "AL BO" with 5 goes on. A
        // leading blank means the first name was left empty, as in " SMITH".
        if (name.size() < 5 || name.front() == ' ') continue;
        name = normalise_name(name);

        io::put_line(node, "Searching User List");
        node.call.record_number = find_user(node, name);
        if (!io::caller_connected(node)) return false;
        bool found = node.call.record_number != 0;
        node.session.new_caller = !found;
        if (found) return true;
        if (node.config.closed_board && !node.call.local_session) {
            unable_to_determine(node);
            return false;
        }
        if (!new_name_acceptable(node)) return false;
        std::string question = io::format_text("%s - Is This Correct (y/N)?   ", name.c_str());
        if (io::ask_yes_no(node, question) == 'Y' && platform::upper_case(name) != "SYSTEM AVAILABLE") return true;
        if (!io::caller_connected(node)) return false;
        name.clear();
    }
}

// Packs a date as DOS does: 7 bits of years since 1980, 4 of month, 5 of day. The year is on top,
// so comparing two numbers compares the dates. 14 March 1995 gives 15 * 512 + 3 * 32 + 14 = 7790.
std::uint16_t dos_date(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

// Leaves the caller's name in a file numbered from 0 by modem port: port 1 writes CHAT0, port 8
// CHAT7, other ports nothing.
void write_chat_status(Node& node) {
    int port = node.config.modem_port;
    if (port < 1 || port > 8) return;
    std::filesystem::path path = node.host.start_directory / ("CHAT" + std::to_string(port - 1));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::vector<std::uint8_t> bytes(kChatNameBytes, 0);
    // Stops at 29 bytes so that at least one zero follows the name.
    for (std::size_t i = 0; i < node.call.caller_name.size() && i + 1 < kChatNameBytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(node.call.caller_name[i]);
    platform::replace_file(path, bytes);
}

void refuse(Node& node, std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) io::put_line(node, line);
    io::disconnect_caller(node);
}

// rate_index 0 stands for 300 baud, and a configured limit of 0 switches the rule off. logon asks
// twice, because the caller's level may be raised in between to one the rule spares.
bool slow_caller_limited(Node& node) {
    return node.call.rate_index == 0 && node.call.caller_level < kAssistantSysopLevel && node.config.time_limit_300_baud != 0 &&
           !node.call.resumed_call;
}

}  // namespace

bool subscription_expired(const formats::UserRecord& record, std::int64_t today) {
    int year = record.expiry_year > 80 ? 1900 + record.expiry_year : 2000 + record.expiry_year;
    platform::CalendarTime now = platform::calendar(today);
    // Strictly less, so the expiry day itself still counts as paid for.
    return dos_date(year, record.expiry_month, record.expiry_day) < dos_date(now.year, now.month, now.day);
}

bool same_day(std::int64_t first, std::int64_t second) {
    platform::CalendarTime a = platform::calendar(first);
    platform::CalendarTime b = platform::calendar(second);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Up to kPasswordTries answers go to check_caller_password, which copies the found record into
// node.user.record when one is right. Everything after the loop works on that copy, so it must not
// run before a match.
bool check_password(Node& node) {
    bool right = false;
    for (int attempt = 0; attempt < kPasswordTries && io::caller_connected(node); ++attempt) {
        if (attempt > 0) io::put_line(node, "Incorrect - Try Again");
        // Upper-cased as choose_password does it, or a password chosen there would not match.
        std::string typed = platform::upper_case(io::ask(node, "Enter Your Password: ", kMaxPasswordLength, io::Echo::Dots));
        if (!io::caller_connected(node)) return false;
        if (check_caller_password(node.user, typed)) {
            right = true;
            break;
        }
    }
    if (!io::caller_connected(node)) return false;
    if (!right) {
        io::put_line(node, "Session Abort - Cannot Determine Password");
        io::put_line(node, "Please Leave a Comment for the SYSOP Explaining the Problem.");
        bulletins::leave_comment(node, bulletins::CommentReason::Password);
        io::disconnect_caller(node);
        return false;
    }

    formats::UserRecord& record = node.user.record;
    std::int64_t now = node.clock.local_seconds();
    // last_call still holds the earlier call here; 0 means there was none, and this call's start
    // stands in for it.
    node.user.previous_call = record.last_call != 0 ? record.last_call : node.call.call_start;
    node.session.last_call_text =
        record.last_call != 0 ? platform::date_text(record.last_call) : node.session.call_start_text;
    if (record.last_message_scan == 0) record.last_message_scan = static_cast<std::uint32_t>(now);
    if (record.last_file_scan == 0) record.last_file_scan = static_cast<std::uint32_t>(now);
    node.call.caller_level = record.level;
    if (!node.session.new_caller) node.user.level_on_file = record.level;
    node.term.backspace_char = 8;
    node.term.line_feeds = record.line_feeds != 0 ? 10 : 0;
    node.term.force_upper = false;
    node.term.screen_length = record.screen_length != 0 ? record.screen_length : 24;
    node.term.prompt_bell = record.prompt_bell;

    // Another call on the same day goes on with the seconds already used; the first call of a day
    // starts the daily counts at zero.
    if (record.last_call != 0 && same_day(record.last_call, now)) {
        node.limits.seconds_used_earlier = record.seconds_today;
        io::put_line(node, "Welcome Back!");
    } else {
        node.limits.seconds_used_earlier = 0;
        record.seconds_today = 0;
        record.bonus_today = 0;
        record.kb_today = 0;
        record.calls_today = 0;
    }
    if (record.street.empty()) {
        io::put_line(node, "Caller Information is Incomplete.  Please Enter Requested Information");
        register_caller(node, RegistrationMode::Full);
    }
    return io::caller_connected(node);
}

void logon(Node& node) {
    core::SessionState& session = node.session;
    std::int64_t now = node.clock.local_seconds();
    node.call.call_start = now;
    session.call_start_text = platform::date_text(now);
    session.last_call_text.clear();
    session.new_caller = false;
    node.user.level_on_file.reset();
    session.daily_minutes = 0;
    node.limits.seconds_used_earlier = 0;

    if (!identify_caller(node)) return;

    // Set again once the name is settled, so the time spent on the name questions is not taken
    // from the caller's allowance.
    node.call.call_start = node.clock.local_seconds();
    session.call_start_text = platform::date_text(node.call.call_start);
    if (session.new_caller) {
        node.user.record = {};
        node.user.previous_call = node.call.call_start;
        session.last_call_text = session.call_start_text;
        new_caller_setup(node);
    } else {
        // The result can be ignored: check_password returns false only when the caller was
        // disconnected or has left, which the next test picks up.
        check_password(node);
    }
    if (!io::caller_connected(node)) return;

    formats::UserRecord& record = node.user.record;
    const core::BbsConfig& config = node.config;
    // Applies only when the drop level is the lower one, so an expired subscription does not raise
    // anyone. This changes the level of the call, not record.level.
    if (config.subscription_board && config.subscription_drop_level < node.call.caller_level &&
        subscription_expired(record, node.clock.local_seconds())) {
        io::put_line(node, "Your Subscription has Expired");
        node.call.caller_level = config.subscription_drop_level;
    }

    int minutes = set_daily_minutes(node);
    if (!io::caller_connected(node)) return;
    io::set_colour(node, io::kColourMenu);
    // Must stay ahead of the rise to new_caller_level below, after which these callers could no
    // longer be told by their level.
    if (node.call.caller_level == kNewCallerLevel) record.last_call = static_cast<std::uint32_t>(node.call.call_start);
    if (node.call.caller_level < config.node_min_level) {
        refuse(node, {io::format_text("This Node Requires a Minimum Access Level of %d", config.node_min_level),
                      "Please Call Other Node"});
        return;
    }
    if (slow_caller_limited(node)) minutes = config.time_limit_300_baud;
    session.daily_minutes = minutes;
    // A moment in local seconds, not a length of time: 60 minutes and a bonus_today of 300 give
    // call_start + 3900.
    node.call.time_allowance = node.call.call_start + static_cast<std::int64_t>(minutes) * 60 + record.bonus_today;

    std::string level_file =
        io::format_text("%sLEVEL%d", io::current_text_directory(node).c_str(), node.call.caller_level);
    if (!node.call.resumed_call && io::text_file_exists(node, level_file)) {
        // The level text is shown with no_abort set; the flag's earlier value comes back
        // afterwards.
        bool abortable = node.term.no_abort;
        node.term.no_abort = true;
        io::display_file(node, level_file);
        node.term.no_abort = abortable;
    }
    // Raised only now, so the node minimum, the minutes and the LEVEL file above have gone by
    // kNewCallerLevel.
    if (session.new_caller && node.call.caller_level == kNewCallerLevel && config.new_caller_level > 1)
        node.call.caller_level = config.new_caller_level;
    if (slow_caller_limited(node))
        io::put_line(node, io::format_text("300 Baud Callers are Allowed %d Minutes on this System",
                                           static_cast<int>(config.time_limit_300_baud)));

    if (!node.call.resumed_call) {
        if (record.calls_today < 255) ++record.calls_today;
        // Keeps the index inside the table: level 0 uses the first entry, a level above
        // kLevelCount the last.
        int level = std::clamp(node.call.caller_level, 1, static_cast<int>(core::kLevelCount));
        int allowed = config.level_calls_per_day[static_cast<std::size_t>(level - 1)];
        // The count includes this call: with 3 allowed, the fourth is refused. The return below
        // skips update_user and the chat file.
        if (record.calls_today > allowed) {
            refuse(node, {io::format_text("Callers with Access Level %d are Allowed %d Call(s) Per Day",
                                          node.call.caller_level, allowed),
                          io::format_text("This is Call Number %d for You Today", record.calls_today),
                          "Please Call Back Tomorrow"});
            for (int round = 0; round < 3 && io::caller_connected(node); ++round) {
                io::put_line(node, "Please Hang Up Now.");
                io::disconnect_caller(node);
            }
            return;
        }
    }

    update_user(node, false);
    write_chat_status(node);
    node.limits.time_check_on = true;
}

}  // namespace zq::users
