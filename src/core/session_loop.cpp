#include "core/session_loop.h"

#include "bulletins/bulletins.h"
#include "bulletins/caller_settings.h"
#include "bulletins/caller_status.h"
#include "bulletins/news.h"
#include "core/call_records.h"
#include "core/door_resume.h"
#include "core/main_menu.h"
#include "core/modem_control.h"
#include "core/wait_for_call.h"
#include "doors/run_door.h"
#include "io/ask.h"
#include "io/caller_input.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/node_dialogue.h"
#include "io/not_available.h"
#include "messages/node_mail.h"
#include "node/com_port.h"
#include "node/communications_area.h"
#include "node/console_text.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/clock.h"
#include "users/logon.h"
#include "node/event_log.h"

namespace zq::core {
namespace {

// Before the logon sets the day's allowance the limit is not enforced; this only keeps the
// remaining time shown meaningful.
constexpr std::int64_t kUnlimitedSeconds = 5000;

void show_without_pauses(Node& node, const std::string& name) {
    node.term.page_line_count = -30000;
    io::display_file(node, name);
    node.term.page_line_count = 0;
}

// The loop's preparation of the node before every wait for a call.
void prepare_for_call(Node& node) {
    console::console_print(node, "\x1b[0;37;40m");
    if (chat::CommunicationsArea* area = node.comm_area.get()) {
        if (node.config.modem_port >= 1 && node.config.modem_port <= 8) area->clear_ring(node.config.modem_port);
        if (!area->has_signature()) area->write_signature();
    }
    node.term.output_suppressed = false;
    node.term.output_aborted = false;
    node.term.page_line_count = 0;
    serial::com_set_dtr(node, true);
    bulletins::set_port_rate(node, node.config.baud_index);
    io::busy_wait(node, 2000);
    bulletins::reset_call_state(node);
}

void opening_screens(Node& node) {
    const bool resumed = node.call.resumed_call;
    const std::string directory = io::current_text_directory(node);
    io::set_colour(node, io::kColourMail);
    if (node.term.ansi_on) io::clear_screen(node);
    bulletins::show_news(node, false);
    io::set_colour(node, io::kColourListing2);

    if (io::caller_connected(node) && !node.call.local_session && !resumed) {
        if (io::text_file_exists(node, directory + "NOTICE")) {
            io::display_file(node, directory + "NOTICE");
            if (node.term.ansi_on) io::clear_screen(node);
        }
        if (io::caller_connected(node)) bulletins::bulletin_menu(node);
    }
    io::set_colour(node, io::kColourListing3);
    if (io::caller_connected(node)) {
        io::NodeDialogue dialogue(node);
        (void)doors::run_door(node, dialogue, "+");
        delete_drop_files(node);
    }
    if (io::caller_connected(node) && !resumed) {
        bulletins::caller_status(node);
        char answer = io::ask_yes_no(node, "Check for New Messages to You (Y/n)? ");
        if (answer != 'N' && io::caller_connected(node)) messages::logon_mail_check(node);
        io::comlog_write(node, answer != 0 ? answer : 'Y', "LOGON MAIL CHECK");
    }
}

}  // namespace

void serve_call(Node& node) {
    io::set_colour(node, io::kColourMenu);
    node.call.call_start = node.clock.local_seconds();
    node.session.call_start_text = platform::date_text(node.call.call_start);
    node.limits.seconds_used_earlier = 0;
    node.call.time_allowance = node.call.call_start + kUnlimitedSeconds;
    node.session.hung_up = false;
    begin_call_records(node);
    node.user.read_messages = false;

    if (io::caller_connected(node) && !node.call.resumed_call) {
        io::clear_screen(node);
        show_without_pauses(node, io::current_text_directory(node) + "WELCOME");
    }
    if (io::caller_connected(node)) users::logon(node);
    if (io::caller_connected(node) && node.call.record_number != 0) log_event(node, "logged on as " + node.call.caller_name);
    opening_screens(node);
    node.call.resumed_call = false;
    if (io::caller_connected(node)) main_menu(node);

    messages::close_mail(node);
    node.call.local_session = false;
    console::console_clear_caller_area(node);
    console::console_print(node, "\nCaller Hung Up");
    if (node.call.record_number != 0) log_event(node, "logged off " + node.call.caller_name);
    record_call_end(node);
    // However the call ended (goodbye, carrier lost, time-out, time limit, a refused log-on), the
    // same hang-up closes the capture log, removes the drop files and puts the modem back on hook.
    if (!node.session.hung_up) hang_up(node);
}

[[noreturn]] void session_loop(Node& node) {
    if (!node.message_buffer.allocated()) {
        exit_fatal(node,
                   "\a\a\aFatal Error: Insufficient Memory for Message Buffer.  Please reduce\n"
                   "the maximum number of lines messages may have, or increase the amount of\n"
                   "available memory before continuing.   Depress [Enter]\n",
                   ExitCode::NoMessageBuffer);
    }
    node.message_buffer.clear();
    io::comlog_write(node, io::kLogRestart, "Program Restarted");

    for (;;) {
        prepare_for_call(node);
        if (node.console.delayed_exit) {
            console::console_print(node, "Delayed Exit\n");
            exit_normal(node);
        }
        log_event(node, "waiting for calls");
        wait_for_call(node);
        if (!io::caller_connected(node)) continue;
        // The exits that end a call (a front end's after the goodbye, the delayed exit at the
        // hang-up, the timed exit) record it themselves; the sysop's shutdown only saves the
        // caller's record, and a door's exit leaves the call to go on in the next run.
        serve_call(node);
        if (node.config.front_end_mode) exit_normal(node);
    }
}

}  // namespace zq::core
