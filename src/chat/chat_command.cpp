/*
 * Decides which of two kinds of chat a caller enters. When the LAN chat is available the caller
 * reads an explanation and chooses; otherwise the command goes straight to the chat between local
 * nodes. The LAN branch prints its own instructions and marks the console as being in chat mode
 * for as long as the area selection runs.
 */
#include "chat/chat_command.h"

#include <cctype>

#include "chat/internode_chat.h"
#include "chat/lan_chat.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "node/node.h"

namespace zq::chat {

void chat_command(Node& node) {
    // This default decides the outcome when the question below is not asked, so it has to stay the
    // local chat.
    char choice = 'P';
    if (lan_chat_available(node)) {
        io::clear_screen(node);
        for (const char* line : {
                 "Two Methods of Chatting Exist.  The First is Very Much Like a \"Party",
                 "Line,\" and Allows You to Chat With Any Other Callers on the Local System",
                 "Only.  The Second Method Involves the Use of a Local Area Network (LAN)",
                 "and Allows You to Talk with Callers on Either This or Another System.  By",
                 "Selecting the LAN Chat Method, You can Talk with Other Callers About a",
                 "Specific Subject, or Privately.  There is a Drawback:  You Can't \"Page\"",
                 "Other Callers when the LAN Method is Selected.  That is, You Can Only Talk",
                 "With Other Callers Already in the Area You Select.",
                 "",
                 "Enter 'P' to Select the Single System \"Party Line\" Chat Mode,",
                 "      'L' to Select the LAN Chat Mode, or",
                 "      Depress [Enter] to Return to the Main Menu.",
             })
            io::put_line(node, line);
        // Replaces the default, so Enter no longer means "P": an answer other than "P" or "L"
        // falls through both tests and returns without a chat.
        choice = io::ask_yes_no(node, "Select Option: ");
        io::new_line(node);
    }
    if (choice == 'P') return internode_chat(node);
    if (choice != 'L') return;
    for (const char* line : {
             "The LAN Chat Functions Require that You Use Your Communications Program",
             "in \"Split Screen\" Mode.  Many Communications Programs Support this",
             "Function.  For Procomm, it is Selected When You Depress \"ALT-O\".  For",
             "Qmodem, it is Selected by Entering \"ALT-S\".  Up to Seven Standard Chat",
             "Areas are available, Along with the Option of Selecting a PRIVATE Chat",
             "for Just Yourself and Other Invited Callers.",
             "",
         })
        io::put_line(node, line);
    // Set before and cleared after the call, so the flag covers the whole LAN session. A return
    // added between the two would leave the console in chat mode.
    node.console.chat_mode = true;
    lan_select_area(node);
    node.console.chat_mode = false;
}

}  // namespace zq::chat
