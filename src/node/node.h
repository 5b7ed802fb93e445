#pragma once
// One node: the state of every subsystem as plain structs, and the platform it runs on.
// Features are functions that take Node&; nothing lives in globals, so a test can build a Node
// on a virtual clock and two nodes can share one process.
#include <memory>

#include "node/call_state.h"
#include "node/chat_screen.h"
#include "node/chat_state.h"
#include "node/com_port.h"
#include "node/communications_area.h"
#include "node/config.h"
#include "node/console_device.h"
#include "node/console_state.h"
#include "node/critical_error_state.h"
#include "node/expanded_memory.h"
#include "node/mail_state.h"
#include "node/message_buffer.h"
#include "node/node_hooks.h"
#include "node/run_state.h"
#include "node/session_state.h"
#include "node/stats_state.h"
#include "node/terminal_state.h"
#include "node/time_limit_state.h"
#include "node/user_state.h"
#include "node/wait_state.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/host_settings.h"
#include "platform/screen_buffer.h"

namespace zq {

struct Node {
    Node(platform::HostSettings host_settings, platform::Clock& node_clock)
        : host(std::move(host_settings)), clock(node_clock), paths(host) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    platform::HostSettings host;
    platform::Clock& clock;
    platform::DosPaths paths;
    platform::ScreenBuffer screen;
    NodeHooks hooks;

    core::BbsConfig config;
    core::RunState run;
    core::CallState call;
    core::SessionState session;
    core::WaitState wait;
    console::ConsoleState console;
    console::ConsoleDevice console_device;
    serial::ComPort com;
    console::ExpandedMemory ems;
    std::unique_ptr<chat::CommunicationsArea> comm_area;
    io::TerminalState term{screen};
    io::ChatScreen chat_screen;
    chat::ChatState chat;
    io::MessageBuffer message_buffer;
    io::TimeLimitState limits;
    io::CriticalErrorState critical;
    bulletins::StatsState stats;
    users::UserState user;
    messages::MailState mail;
};

}  // namespace zq
