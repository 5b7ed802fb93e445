#pragma once
// The main menu: one command per prompt, checked against the configured command list and the
// caller's level, then dispatched through one table.
#include <array>
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::core {

using CommandHandler = void (*)(Node&);

struct MenuCommand {
    char key;
    CommandHandler handler;
};

// Runs until the caller is gone, then writes the caller's record.
void main_menu(Node& node);

// One command: validation and dispatch. Exposed so a command can be tried on its own.
void run_command(Node& node, char command);

// True when the command may run for this caller: in the configured command list, a door digit
// up to door_count, or any command for levels 9 and 10.
bool command_allowed(Node& node, char command);

// The handler of a key, nullptr for a key the menu does not know.
CommandHandler command_handler(char key);



// The menu file of the caller's level: NEWMENU, MAINMENU or SYSOP.
std::string_view menu_file_for_level(int level);



}  // namespace zq::core
