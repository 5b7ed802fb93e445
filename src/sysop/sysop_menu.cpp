/*
 * Reads single-key commands from a sysop or assistant and runs them until he leaves the menu or
 * the connection ends. Keys are looked up in a sorted table that holds the lowest level and a
 * function for each, and the function's Step tells the loop whether to stay, show the full menu
 * again or return. Commands that do their work elsewhere are wrapped so that they fit the table.
 * To add one, put its row in key order and its text in kMenuLines.
 */
#include "sysop/sysop_menu.h"

#include <algorithm>
#include <array>
#include <string>

#include "files/upload_review.h"
#include "io/display_file.h"
#include "node/access.h"
#include "node/exit.h"
#include "node/node.h"
#include "platform/text.h"
#include "sysop/caller_editor.h"
#include "sysop/database_build.h"
#include "sysop/message_purge.h"
#include "sysop/sysop_files.h"

namespace zq::sysop {
namespace {

constexpr std::size_t kAnswerLength = 80;

// What the loop does after a command. Quit and Goodbye both leave it, but are reported to the
// menu's caller as different ends.
enum class Step { Stay, ShowMenu, Quit, Goodbye };

struct SysopCommand {
    char key;
    int level;   // the lowest level that may use the key
    Step (*run)(Node&, io::CallerDialogue&);
};

// Adapts a function taking the node and the dialogue to the type the table needs. Its result, if
// it has one, is dropped, so a command that fails has to tell the sysop itself. As a template
// argument the function is fixed at compile time, which lets the table be constexpr.
template <auto Function>
Step stay(Node& node, io::CallerDialogue& dialogue) {
    (void)Function(node, dialogue);
    return Step::Stay;
}

void hide_upload(Node& node, io::CallerDialogue& dialogue) {
    files::set_upload_visibility(node, dialogue, files::Visibility::Hidden);
}
void show_upload(Node& node, io::CallerDialogue& dialogue) {
    files::set_upload_visibility(node, dialogue, files::Visibility::Shown);
}

// Any answer but Y goes back to the menu.
void terminate_board(Node& node, io::CallerDialogue& dialogue) {
    if (dialogue.ask_yes_no("TERMINATE. ARE YOU SURE (y/N)? ") == 'Y') core::exit_normal(node);
}

void toggle_expert(Node& node, io::CallerDialogue& dialogue) {
    // A reference into the record of the caller on line, so the loop sees the new mode at its next
    // turn.
    std::uint8_t& expert = node.user.record.expert;
    expert = expert != 0 ? 0 : 1;
    dialogue.put_line(expert != 0 ? "Expert Mode On" : "Expert Mode Off");
}

Step show_menu_next(Node&, io::CallerDialogue&) { return Step::ShowMenu; }
Step quit(Node&, io::CallerDialogue&) { return Step::Quit; }
Step goodbye(Node&, io::CallerDialogue&) { return Step::Goodbye; }

// Sorted by key, so the dispatch is a binary search.
constexpr std::array kCommands{
    SysopCommand{'?', kAssistantSysopLevel, &show_menu_next},
    SysopCommand{'A', kAssistantSysopLevel, &stay<files::add_upload>},
    SysopCommand{'B', kAssistantSysopLevel, &stay<build_file_database>},
    SysopCommand{'C', kAssistantSysopLevel, &stay<change_access_levels>},
    SysopCommand{'D', kSysopLevel, &stay<files::delete_upload>},
    SysopCommand{'E', kSysopLevel, &stay<execute_command>},
    SysopCommand{'G', kAssistantSysopLevel, &goodbye},
    SysopCommand{'H', kAssistantSysopLevel, &stay<hide_upload>},
    SysopCommand{'I', kAssistantSysopLevel, &stay<files::install_upload>},
    SysopCommand{'J', kAssistantSysopLevel, &stay<join_conference_for_caller>},
    SysopCommand{'L', kAssistantSysopLevel, &stay<list_caller_log>},
    SysopCommand{'N', kAssistantSysopLevel, &stay<read_answers>},
    // P tells everyone but the sysop at the console why not.
    SysopCommand{'P', kAssistantSysopLevel, &stay<purge_messages>},
    SysopCommand{'Q', kAssistantSysopLevel, &quit},
    SysopCommand{'R', kAssistantSysopLevel, &stay<read_comments>},
    SysopCommand{'S', kAssistantSysopLevel, &stay<show_upload>},
    SysopCommand{'T', kSysopLevel, &stay<terminate_board>},
    SysopCommand{'U', kAssistantSysopLevel, &stay<update_new_callers>},
    SysopCommand{'X', kAssistantSysopLevel, &stay<toggle_expert>},
};
// The binary search gives wrong results on an unsorted table. A row put in the wrong place stops
// the build here instead of making keys unreachable.
static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const SysopCommand& a, const SysopCommand& b) { return a.key < b.key; }));

const SysopCommand* find_command(char key) {
    // Finds the first row whose key is not below the wanted one, which need not be equal. 'F' has
    // no row and lands on 'G', so the key is compared again; 'Z' lands at the end, which must not
    // be dereferenced.
    auto found = std::lower_bound(kCommands.begin(), kCommands.end(), key,
                                  [](const SysopCommand& command, char wanted) { return command.key < wanted; });
    return found != kCommands.end() && found->key == key ? &*found : nullptr;
}

constexpr std::array<std::string_view, 10> kMenuLines{
    "[R]ead Comments                 [L]ist Detailed Caller Log",
    "[C]hange Caller Access Level    [U]pdate Level 1 Callers",
    "[J]oin Conference for Caller    [N]ew Answers to Questionnaires",
    "[A]dd File to Upload Dir        [D]elete File in Upload Dir",
    "[H]ide File in Upload Dir       [S]how File in Upload Dir",
    "[I]nstall Upload in Normal Dir  [B]uild File Database",
    "[E]xecute Dos Cmd from Remote   [P]urge Messages",
    "[Q]uit to Main Menu             [T]erminate BBS",
    "[G]oodbye                       e[X]pert",
    "Enter Option",
};

void show_menu(Node& node, io::CallerDialogue& dialogue) {
    dialogue.new_line();
    std::string menu = node.config.text_path + "SYSOP7";
    // The board's own menu text replaces the built-in lines when it exists and its display returns
    // 0. With any other result the built-in lines follow, so the options are still listed.
    if (io::text_file_exists(node, menu) && io::display_file(node, menu) == 0) return;
    for (std::string_view line : kMenuLines) dialogue.put_line(line);
}

}  // namespace

SysopMenuEnd sysop_menu(Node& node, io::CallerDialogue& dialogue) {
    if (node.call.caller_level < kAssistantSysopLevel) return SysopMenuEnd::Refused;
    // Makes the first turn show the full menu to experts as well. After that they get the short
    // line until '?' sets this again.
    bool menu_due = true;
    while (dialogue.connected()) {
        if (node.user.record.expert == 0 || menu_due)
            show_menu(node, dialogue);
        else
            dialogue.put_line(kShortMenu);
        menu_due = false;
        std::string answer = dialogue.ask("> ", kAnswerLength, io::Echo::Text);
        // An empty line must be caught before front() is used. After a lost connection, continue
        // leads to the loop condition, which ends the menu.
        if (answer.empty() || !dialogue.connected()) continue;
        // Just the first character counts, so "quit" works like Q.
        const SysopCommand* command = find_command(platform::upper_case(answer.front()));
        // The level is read anew for each command, because an edit of one's own record through C
        // can change it while the menu is running. An unknown key and one above the caller's level
        // are both passed over without a message.
        if (command == nullptr || node.call.caller_level < command->level) continue;
        switch (command->run(node, dialogue)) {
        case Step::Stay:
            break;
        case Step::ShowMenu:
            menu_due = true;
            break;
        case Step::Quit:
            return SysopMenuEnd::Quit;
        case Step::Goodbye:
            return SysopMenuEnd::Goodbye;
        }
    }
    // Reached when the connection is lost, which is reported in the same way as Q.
    return SysopMenuEnd::Quit;
}

}  // namespace zq::sysop
