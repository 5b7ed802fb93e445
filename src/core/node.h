#pragma once
// One node: the state of every subsystem as plain structs, and the platform it runs on.
// Features are functions that take Node&; nothing lives in globals, so a test can build a Node
// on a virtual clock and two nodes can share one process.
#include <memory>

#include "bulletins/stats_state.h"
#include "chat/communications_area.h"
#include "console/console_device.h"
#include "console/console_state.h"
#include "console/expanded_memory.h"
#include "core/call_state.h"
#include "core/config.h"
#include "core/run_state.h"
#include "core/session_state.h"
#include "core/wait_state.h"
#include "io/message_buffer.h"
#include "io/terminal_state.h"
#include "io/time_limit.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/host_settings.h"
#include "platform/screen_buffer.h"
#include "serial/com_port.h"
#include "users/user_state.h"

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
    io::MessageBuffer message_buffer;
    io::TimeLimitState limits;
    bulletins::StatsState stats;
    users::UserState user;
};

}  // namespace zq
