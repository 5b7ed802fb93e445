/*
 * Takes a new caller through registration, a first password and the terminal settings, and works
 * out the daily minutes of a level. new_caller_setup runs these steps in order and stops as soon
 * as the caller is gone. The other functions can also be called alone, as logon does with
 * set_daily_minutes, and share their results through node.user, node.term and node.session.
 */
#include "users/new_caller.h"

#include "bulletins/caller_settings.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "io/disconnect.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/text.h"
#include "users/caller_names.h"
#include "users/password.h"
#include "users/registration.h"

namespace zq::users {
namespace {

constexpr std::size_t kMinPasswordLength = 4;
constexpr std::size_t kMaxChosenLength = 13;

bool is_local_sysop(Node& node) { return node.call.local_session && caller_is_sysop(node); }

}  // namespace

void new_caller_setup(Node& node) {
    // Only 'N' declines; whatever else ask_yes_no returns goes on to the form.
    if (io::ask_yes_no(node, "Registration Info Not Found.  Do You Want to Register (Y/n)? ") == 'N') {
        io::disconnect_caller(node);
        return;
    }
    register_caller(node, RegistrationMode::Full);
    if (!io::caller_connected(node)) return;

    io::put_text(node, "\r\nGetting New Password: ");
    // Only the sysop at the console can make the sysop's record: a remote caller who types the
    // sysop's name gets an ordinary new caller's level.
    node.call.caller_level = is_local_sysop(node) ? kSysopLevel : kNewCallerLevel;
    set_daily_minutes(node);
    choose_password(node);
    if (!io::caller_connected(node)) return;
    installable_parameters(node);
}

bool choose_password(Node& node) {
    while (io::caller_connected(node)) {
        // Upper-cased here and in check_password alike; if only one side changed, callers could be
        // kept out by their own password.
        std::string first = platform::upper_case(io::ask(node, "Enter New Password (4 to 13 Chars): ", kMaxChosenLength, io::Echo::Dots));
        if (!io::caller_connected(node)) break;
        // Takes one character more than the first question, so a 14-character answer shows up as a
        // mismatch instead of being cut to a matching 13.
        std::string second = platform::upper_case(io::ask(node, "\n\rEnter it Again to be Sure: ", kMaxPasswordLength, io::Echo::Dots));
        if (!io::caller_connected(node)) break;
        // The record is touched only after both tests pass. A failure to hash gives the same
        // message and another try.
        if (first == second && first.size() >= kMinPasswordLength && set_caller_password(node.user, first)) return true;
        io::put_line(node, "Passwords Did Not Match or Were Too Short");
    }
    return false;
}

void installable_parameters(Node& node) {
    io::clear_screen(node);
    io::TerminalState& term = node.term;
    while (io::caller_connected(node)) {
        io::set_colour(node, io::kColourMenu);
        io::put_line(node, "Installable Parameters:");
        io::put_line(node, std::string("1 - Line Feeds Sent : ") + (term.line_feeds != 0 ? "yes" : "no"));
        io::put_line(node, std::string("2 - Prompt Bell ON  : ") + (term.prompt_bell != 0 ? "yes" : "no"));
        io::put_line(node, io::format_text("3 - Screen Length   : %d", static_cast<int>(term.screen_length)));
        std::int32_t choice = io::ask_number(node, "Enter Number of Parameter to Change ([Enter] to Quit): ", 4);
        if (choice == 0) break;
        // The field holds the character code itself, 10 or 0, not a yes/no flag; the bell below is
        // likewise 7 or 0.
        if (choice == 1) term.line_feeds = term.line_feeds != 0 ? 0 : 10;
        if (choice == 2) term.prompt_bell = term.prompt_bell != 0 ? 0 : 7;
        if (choice == 3) bulletins::ask_screen_length(node);
    }
    if (node.call.caller_level > kNewCallerLevel && io::caller_connected(node) &&
        io::ask_yes_no(node, "Do You Want to Update your Personal Information (y/N)? ") == 'Y')
        register_caller(node, RegistrationMode::Update);
}

int set_daily_minutes(Node& node) {
    int level = node.call.caller_level;
    if (level == kLockedOutLevel) {
        io::put_text(node, io::format_text("\r\n%s Denied Access", node.call.caller_name.c_str()));
        io::new_line(node);
        io::disconnect_caller(node);
        node.session.daily_minutes = 0;
        return 0;
    }
    // Locked-out callers have returned above, so this catches only levels that would index outside
    // the table; level 1 reads entry 0.
    if (level < 1 || level > static_cast<int>(core::kLevelCount)) level = 1;
    node.session.daily_minutes = node.config.level_time_limit[static_cast<std::size_t>(level - 1)];
    return node.session.daily_minutes;
}

}  // namespace zq::users
