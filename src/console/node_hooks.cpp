/*
 * Fills the node's hook table with console, chat and user-file functions, so code that holds a
 * Node can reach them through pointers; a second call stores the same pointers.
 */
#include "console/node_hooks.h"

#include "chat/chat_request.h"
#include "console/status_area.h"
#include "console/sysop_keys.h"
#include "console/waiting_screen.h"
#include "node/node.h"
#include "users/user_file.h"

namespace zq::console {

void install_node_hooks(Node& node) {
    node.hooks.sysop_key = &sysop_key;
    node.hooks.draw_status = &status_area_draw;
    node.hooks.show_waiting_screen = &waiting_screen_show;
    node.hooks.save_caller = &users::update_user;
    node.hooks.poll_chat_request = &chat::poll_chat_request;
}

}  // namespace zq::console
