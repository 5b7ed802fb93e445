#include "console/sysop_chat.h"

#include "console/status_area.h"
#include "console/waiting_screen.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::console {

namespace {
constexpr std::uint8_t kDoubleLine = 0xCD;

// While the chat runs its keys are the call's input, so the hot keys act on them again; the
// mark of the key that started the chat comes back afterwards, also on a program exit.
class ChatInput {
public:
    explicit ChatInput(ConsoleState& console) : console_(console), outer_(console.in_sysop_key) {
        console_.in_sysop_key = false;
    }
    ~ChatInput() { console_.in_sysop_key = outer_; }
    ChatInput(const ChatInput&) = delete;
    ChatInput& operator=(const ChatInput&) = delete;

private:
    ConsoleState& console_;
    bool outer_;
};
}  // namespace

void sysop_chat(Node& node) {
    ConsoleState& console = node.console;
    // A chat already running (this one, or a page answered) is not started again inside itself.
    if (console.chat_mode) return;
    console_reset(node);
    io::begin_split_screen(node);
    node.screen.fill(kChatDividerRow, 0, kChatDividerRow, platform::ScreenBuffer::kColumns - 1, kDoubleLine,
                     local_attribute(node, node.config.local_status_colour, Shade::Label));
    console.chat_mode = true;
    console.sysop_available = true;
    console.keyboard_on = true;
    node.term.output_suppressed = false;
    const std::int64_t started = node.clock.local_seconds();
    io::put_text(node, "\r\nThe Sysop is Interrupting You");
    {
        ChatInput input(console);
        while (io::caller_connected(node) && console.chat_mode && !node.term.output_suppressed)
            io::read_line(node, io::Echo::Text, kChatLineLength);
    }
    // The caller does not pay for the sysop's chat.
    std::int64_t minutes = (node.clock.local_seconds() - started) / 60;
    node.call.time_allowance += minutes * 60;
    io::end_split_screen(node);
    console_reset(node);
    io::put_text(node, "\r\nExit Chat Mode\r\n");
    io::flush_output(node);
    console.chat_mode = false;
    if (!io::caller_connected(node)) waiting_screen_show(node);
}

}  // namespace zq::console
