/*
 * Runs the main menu for a connected caller. Each pass of main_menu shows the menu and prompt,
 * reads an answer and hands its first character to run_command, which finds the handler in a
 * sorted table and checks that the caller may use it. The handlers are mostly thin: they build a
 * NodeDialogue where one is needed and call the part of the board that does the work. The loop
 * ends when the caller is no longer connected, so a logoff that the caller calls off simply leads
 * back to the prompt.
 */
#include "core/main_menu.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "bulletins/bulletins.h"
#include "bulletins/caller_settings.h"
#include "bulletins/call_stats.h"
#include "bulletins/caller_status.h"
#include "bulletins/comments.h"
#include "bulletins/news.h"
#include "bulletins/questionnaire.h"
#include "bulletins/session_screens.h"
#include "chat/chat_command.h"
#include "chat/sysop_page.h"
#include "conferences/conferences.h"
#include "core/logoff.h"
#include "core/timed_event.h"
#include "doors/doors_menu.h"
#include "doors/drop_files.h"
#include "doors/run_door.h"
#include "files/archive_listing.h"
#include "files/download_dialogue.h"
#include "files/file_directories.h"
#include "files/file_listings.h"
#include "files/upload_dialogue.h"
#include "io/ask.h"
#include "io/caller_log.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/node_dialogue.h"
#include "io/not_available.h"
#include "messages/node_mail.h"
#include "node/access.h"
#include "node/communications_area.h"
#include "node/node.h"
#include "stats/statistics_menu.h"
#include "sysop/sysop_menu.h"
#include "users/new_caller.h"
#include "users/user_file.h"
#include "users/user_log.h"

namespace zq::core {
namespace {

using io::not_available;

// The longest answer accepted at the prompt, though main_menu uses only its first character.
constexpr std::size_t kAnswerLength = 80;

void toggle_expert(Node& node) {
    std::uint8_t& expert = node.user.record.expert;
    // Any value but 0 counts as on and becomes 0. main_menu reads the field again on its next
    // pass, so the change shows at the very next prompt.
    expert = expert != 0 ? 0 : 1;
    io::put_line(node, expert != 0 ? "Expert Mode On" : "Expert Mode Off");
}

void bulletins_command(Node& node) { bulletins::bulletin_menu(node); }
void news_command(Node& node) { bulletins::show_news(node, true); }
void status_command(Node& node) { bulletins::caller_status(node); }
void password_command(Node& node) { users::choose_password(node); }
void install_command(Node& node) { users::installable_parameters(node); }
void version_command(Node& node) { bulletins::show_version(node, bulletins::WaitForEnter::Yes); }
void graphics_command(Node& node) { bulletins::toggle_graphics(node); }
void help_command(Node& node) { bulletins::help_screens(node); }
void comment_command(Node& node) { bulletins::leave_comment(node, bulletins::CommentReason::MainMenu); }
void questionnaire_command(Node& node) { (void)bulletins::answer_questionnaire(node); }

void statistics_command(Node& node) {
    io::NodeDialogue dialogue(node);
    // The hooks hold the node by reference and live only for this call. refresh calls read_stats
    // before it takes node.stats.record. goodbye goes straight to logoff, without the directory
    // check that goodbye_command makes.
    stats::StatisticsHooks hooks{
        .refresh =
            [&node] {
                bulletins::read_stats(node);
                const std::string& home = node.config.bbs_path;
                return stats::StatsSources{
                    .stats = node.stats.record,
                    .user_log = node.paths.to_host(home, users::kUserLogName),
                    .user_file = node.paths.to_host(home, node.config.user_file_name),
                    .history = node.paths.to_host(home, "HISTORY.DNL"),
                    .now = node.clock.local_seconds(),
                    .caller_conferences = node.user.record.conferences,
                    .caller_level = node.call.caller_level,
                    .local_session = node.call.local_session,
                    .backspace = node.term.backspace_char,
                };
            },
        .goodbye = [&node] { logoff(node); },
    };
    stats::statistics_menu(dialogue, hooks);
}

void time_command(Node& node) {
    bulletins::show_time(node);
    bulletins::show_connect_time(node);
}

void goodbye_command(Node& node) {
    // Callers at or above the assistant sysop level are held here while the mismatch is set. The
    // flag is left as it is, so G gives the same answer until something else clears it.
    if (node.call.caller_level >= kAssistantSysopLevel && node.session.directory_mismatch) {
        io::put_line(node, "The File Location(s) have been Changed.");
        io::put_line(node, "Please Rebuild the Directory Database Before Leaving.");
        io::wait_for_enter(node);
        return;
    }
    // Only a caller below that level can still have the flag set at this point.
    node.session.directory_mismatch = false;
    logoff(node);
}

void files_command(Node& node) {
    io::NodeDialogue dialogue(node);
    files::file_directories(node, dialogue);
}
void new_files_command(Node& node) {
    io::NodeDialogue dialogue(node);
    files::new_files_search(node, dialogue, false);
}
void mask_search_command(Node& node) {
    io::NodeDialogue dialogue(node);
    files::mask_search(node, dialogue);
}
void keyword_command(Node& node) {
    io::NodeDialogue dialogue(node);
    files::keyword_search(node, dialogue);
}
void download_command(Node& node) {
    io::NodeDialogue dialogue(node);
    (void)files::download_file(node, dialogue);
}
void upload_command(Node& node) {
    io::NodeDialogue dialogue(node);
    (void)files::upload_file(node, dialogue);
}

void archive_command(Node& node) {
    io::NodeDialogue dialogue(node);
    files::list_archive(node, dialogue);
}

void doors_command(Node& node) {
    io::NodeDialogue dialogue(node);
    (void)doors::doors_menu(node, dialogue);
}

// Keys 1 to 6 open the door of that key directly.
template <char Key>
void door_key_command(Node& node) {
    io::NodeDialogue dialogue(node);
    // run_door takes the key as text, so '3' is passed as "3"; logoff passes "-" in the same way.
    const char key[] = {Key, '\0'};
    (void)doors::run_door(node, dialogue, key);
    // Done whatever run_door returned, as in logoff, so the drop files do not outlast the door.
    doors::delete_drop_files(node);
}

// Only sets a flag: main_menu shows the menu on its next pass and clears it, so an expert sees the
// menu once and stays an expert.
void menu_once_command(Node& node) { node.session.show_menu_once = true; }

void printer_command(Node& node) {
    // Both the level and caller_is_sysop must hold. The refusal has the same words that
    // run_command uses for an unknown key.
    if (node.call.caller_level < kSysopLevel || !caller_is_sysop(node)) return io::put_line(node, "Invalid Request");
    node.console.printer_on = !node.console.printer_on;
    node.console.redraw_status = true;
}

void sysop_in_command(Node& node) {
    if (node.call.caller_level < kSysopLevel || !caller_is_sysop(node)) return io::put_line(node, "Invalid Request");
    node.console.sysop_available = !node.console.sysop_available;
    node.console.redraw_status = true;
}

void sysop_menu_command(Node& node) {
    // This test is needed besides command_allowed: with a door_count of 7 or more, that function
    // lets the key '7' through at every level.
    if (node.call.caller_level < kAssistantSysopLevel) return io::put_line(node, "Invalid Request");
    io::NodeDialogue dialogue(node);
    // G there leaves at once, whatever the file databases say.
    if (sysop::sysop_menu(node, dialogue) != sysop::SysopMenuEnd::Goodbye) return;
    node.session.directory_mismatch = false;
    logoff(node);
}

// Sorted by key, so the dispatch is a binary search.
constexpr std::array kCommands = [] {
    // The order is that of the character codes: '?' (63) and '@' (64) stand between '9' and 'A',
    // and '^' (94) comes after 'Z'. The array takes its length from the list, so a new command
    // needs only a row in the right place.
    std::array commands{
        MenuCommand{'!', &news_command},       MenuCommand{'#', &status_command},
        MenuCommand{'$', &comment_command},    MenuCommand{'%', &statistics_command},
        MenuCommand{'&', &keyword_command},      MenuCommand{'1', &door_key_command<'1'>},
        MenuCommand{'2', &door_key_command<'2'>},      MenuCommand{'3', &door_key_command<'3'>},
        MenuCommand{'4', &door_key_command<'4'>},      MenuCommand{'5', &door_key_command<'5'>},
        MenuCommand{'6', &door_key_command<'6'>},      MenuCommand{'7', &sysop_menu_command},
        MenuCommand{'8', &printer_command},    MenuCommand{'9', &sysop_in_command},
        MenuCommand{'?', &menu_once_command},  MenuCommand{'@', &chat::chat_command},
        MenuCommand{'A', &questionnaire_command}, MenuCommand{'B', &bulletins_command},
        MenuCommand{'C', &chat::page_sysop},   MenuCommand{'D', &download_command},
        MenuCommand{'E', &messages::enter_command},      MenuCommand{'F', &files_command},
        MenuCommand{'G', &goodbye_command},    MenuCommand{'H', &help_command},
        MenuCommand{'I', &install_command},    MenuCommand{'J', &conferences::join_conference},
        MenuCommand{'K', &messages::kill_command},      MenuCommand{'L', &new_files_command},
        MenuCommand{'M', &graphics_command},   MenuCommand{'N', &messages::read_new_mail},
        MenuCommand{'O', &doors_command},      MenuCommand{'P', &password_command},
        MenuCommand{'Q', &conferences::quit_conference},      MenuCommand{'R', &messages::read_command},
        MenuCommand{'S', &messages::scan_command},      MenuCommand{'T', &time_command},
        MenuCommand{'U', &upload_command},      MenuCommand{'V', &version_command},
        MenuCommand{'W', &mask_search_command},      MenuCommand{'X', &toggle_expert},
        MenuCommand{'Y', &messages::read_your_mail},      MenuCommand{'Z', &messages::zippy_command},
        MenuCommand{'^', &archive_command},
    };
    return commands;
}();
// A row out of order stops the build, where the binary search would otherwise miss keys. A key
// entered twice would still pass, and command_handler would return the first of the two.
static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const MenuCommand& a, const MenuCommand& b) { return a.key < b.key; }));

// Called by main_menu before every prompt, so a node waiting for a command is marked free again
// after whatever the last command set. Without a communications area there is nothing to do.
void repair_communications_area(Node& node) {
    chat::CommunicationsArea* area = node.comm_area.get();
    if (area == nullptr) return;
    if (!area->has_signature()) area->write_signature();
    // Ports count from 1 and slots from 0: port 1 has slot 0, and a port of 0 gives -1, which the
    // range test skips. A slot marked Kept is left alone.
    int slot = node.config.modem_port - 1;
    if (slot >= 0 && slot < chat::CommunicationsArea::kSlots && area->activity(slot) != chat::Activity::Kept)
        area->set_activity(slot, chat::Activity::Free);
}

void show_level_menu(Node& node) {
    // The count starts so far below zero that a menu of ordinary length is shown without a pause;
    // setting it back to 0 afterwards restores normal paging.
    node.term.page_line_count = -30000;
    io::display_file(node, io::current_text_directory(node) + std::string(menu_file_for_level(node.call.caller_level)));
    node.term.page_line_count = 0;
}

}  // namespace

// Level 1 and below get the new caller's menu, and levels from 2 up to just below the assistant
// sysop's get MAINMENU. The result is a bare name; show_level_menu puts the current text directory
// before it.
std::string_view menu_file_for_level(int level) {
    if (level <= 1) return "NEWMENU";
    if (level >= kAssistantSysopLevel) return "SYSOP";
    return "MAINMENU";
}

CommandHandler command_handler(char key) {
    // lower_bound stops at the first key not below the wanted one, so a missing key must be told
    // apart: '"' stops at '#', and a key above '^' stops at the end. Lower-case letters are not in
    // the table, so the key must come in upper case.
    auto found = std::lower_bound(kCommands.begin(), kCommands.end(), key,
                                  [](const MenuCommand& command, char wanted) { return command.key < wanted; });
    return found != kCommands.end() && found->key == key ? found->handler : nullptr;
}

bool command_allowed(Node& node, char command) {
    if (node.call.caller_level >= kAssistantSysopLevel || command == '?') return true;
    // With a door_count of 3 the keys 1 to 3 pass here; 4 passes only if the prompt contains it.
    if (command >= '1' && command <= '9' && command - '0' <= node.config.door_count) return true;
    // The configured prompt is both the text shown to the caller and the list of allowed keys.
    // Case matters: a command's letter must stand in it in upper case, as main_menu passes it.
    return node.config.command_prompt.find(command) != std::string::npos;
}

void run_command(Node& node, char command) {
    CommandHandler handler = command_handler(command);
    // An unknown key and a forbidden one get the same reply, and both return before close_mail
    // since no handler has run.
    if (handler == nullptr || !command_allowed(node, command)) return io::put_line(node, "Invalid Request");
    handler(node);
    // No command keeps a mail section from the other nodes once it is done.
    messages::close_mail(node);
}

void main_menu(Node& node) {
    io::TerminalState& term = node.term;
    while (io::caller_connected(node)) {
        check_timed_event(node);
        // The timed event may have ended the call, so the connection is tested again before
        // anything is written.
        if (!io::caller_connected(node)) break;
        io::clear_output_abort(node);
        io::set_colour(node, io::kColourMenu);
        io::new_line(node);
        // Read once per pass, so the menu and the prompt agree with each other; a switch by
        // toggle_expert takes effect on the next pass.
        bool expert = node.user.record.expert != 0;
        if (!expert || node.session.show_menu_once) show_level_menu(node);
        node.session.show_menu_once = false;

        io::set_colour(node, io::kColourMenu);
        bulletins::show_time_remaining(node);
        if (!io::caller_connected(node)) break;
        // Input still stacked from the last command is dropped, so it cannot be taken as the
        // answer to this prompt.
        term.stacked_input.clear();
        io::put_line(node, "Command: " + node.config.command_prompt);
        repair_communications_area(node);
        // The menu's own lines and a "C" at an earlier pager leave no count behind: each
        // command's output pauses by its own screenfuls.
        term.page_line_count = 0;

        std::string answer = io::ask(node, expert ? "(? for Menu)> " : "> ", kAnswerLength, io::Echo::Text);
        if (!io::caller_connected(node)) break;
        // A bare Enter starts a new pass. It must be caught here because front() on an empty
        // string is undefined.
        if (answer.empty()) continue;
        // The cast to unsigned char matters for characters above 127: where char is signed they
        // would be negative, which toupper does not accept.
        char command = static_cast<char>(std::toupper(static_cast<unsigned char>(answer.front())));
        // Control characters stay out of the log but still go to run_command, which answers them
        // as invalid.
        if (std::isprint(static_cast<unsigned char>(command))) io::comlog_write(node, command, "MN");
        run_command(node, command);
    }
    // Every way out of the loop comes through here, so the record is also updated when the line is
    // lost and logoff never ran.
    users::update_user(node, true);
}

}  // namespace zq::core
