#include "chat/chat_command.h"

#include "chat/internode_chat.h"

namespace zq::chat {

void chat_command(Node& node) { internode_chat(node); }

}  // namespace zq::chat
