#include "core/logoff.h"

#include <filesystem>
#include <system_error>

#include "bulletins/bulletins.h"
#include "bulletins/comments.h"
#include "bulletins/session_screens.h"
#include "core/call_records.h"
#include "core/door_resume.h"
#include "doors/run_door.h"
#include "io/node_dialogue.h"
#include "core/modem_control.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "users/user_file.h"

namespace zq::core {

namespace {

// Shown when it changed since the caller's last call, by the bulletins' rule: to a new caller
// (level 1) it is always new.
void show_goodbye(Node& node) {
    std::string name = io::current_text_directory(node) + "GOODBYE";
    if (node.call.local_session || bulletins::is_new_since_last_call(node, name) != 1) return;
    // Shown in one piece, as a continuous listing: the caller is leaving and is not asked to go on.
    node.term.page_line_count = -30000;
    io::display_file(node, name);
    node.term.page_line_count = 0;
}

}  // namespace

std::string chat_file_path(Node& node) {
    return (node.host.start_directory / ("CHAT" + std::to_string(node.config.modem_port - 1))).string();
}

void logoff(Node& node) {
    io::clear_screen(node);
    char answer = 'N';
    // Once the timed exit has warned the caller there is no time left for questions.
    bool warned = node.session.timed_event.warning_time != 0;
    bool asked = !warned &&
                 ((!caller_is_sysop(node) && node.config.allow_comments) || node.call.caller_level == kNewCallerLevel);
    if (asked) {
        io::put_text(node, kLogoffHint);
        answer = io::ask_yes_no(node, node.config.logoff_prompt + "  ");
        if (answer == 'Y') bulletins::leave_comment(node, bulletins::CommentReason::Goodbye);
    }
    if (answer != 'Y' && answer != 'N' && io::caller_connected(node)) return;

    bulletins::show_connect_time(node);
    // The user log keeps the time the caller was shown, not the later moment it is written.
    node.session.logoff_online_text = node.session.time_online_text;
    io::put_text(node, io::format_text("\r\nThanks for calling, %s", node.call.caller_name.c_str()));
    {
        io::NodeDialogue dialogue(node);
        (void)doors::run_door(node, dialogue, "-");
    }
    delete_drop_files(node);
    show_goodbye(node);
    users::update_user(node, true);
    hang_up(node);
    std::error_code ignored;
    std::filesystem::remove(chat_file_path(node), ignored);
    if (node.comm_area) node.comm_area->clear_node(node.config.modem_port);

    if (node.config.front_end_mode) {
        record_call_end(node);
        exit_normal(node);
    }
}

}  // namespace zq::core
