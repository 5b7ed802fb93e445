#include "chat/sysop_page.h"

#include <poll.h>

#include <array>

#include "bulletins/caller_status.h"
#include "bulletins/comments.h"
#include "io/ask.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "node/console_device.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::chat {

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kDoubleLine = 0xCD;
constexpr std::uint8_t kYellowOnBlack = 0x0E;
constexpr int kChatDividerRow = 9;
constexpr std::size_t kChatLineLength = 80;
// One tone of the page, and the sweeps of the siren (90 steps of 2 ms and 8 ms of silence).
constexpr int kToneMs = 300;
constexpr int kSirenSweeps = 50;
constexpr int kSweepMs = 90 * 2 + 8;

// Waits on the sysop's keyboard alone (the caller's typing must not cut the tones short);
// true as soon as a key is waiting there.
bool pause_for_console(Node& node, int ms) {
    const std::int64_t until = node.clock.monotonic_ms() + ms;
    for (;;) {
        if (console::console_poll(node)) return true;
        if (node.clock.monotonic_ms() >= until) return false;
        std::array<pollfd, 1> fds{};
        std::size_t count = 0;
        if (int fd = console::console_input_fd(node); fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
        node.clock.wait(std::span(fds.data(), count), console::console_next_deadline_ms(node, until));
    }
}

// 800 Hz, 400 Hz and 800 Hz for 300 ms each, then 300 ms of silence: the console bell sounds
// at each tone. True when a key came at the console meanwhile.
bool page_tones(Node& node) {
    for (int tone = 0; tone < 3; ++tone) {
        console::console_bell(node);
        if (pause_for_console(node, kToneMs)) return true;
    }
    return pause_for_console(node, kToneMs);
}

// Rings until the sysop presses Enter (true), Ctrl-C or Ctrl-K, the rounds run out or the
// caller leaves.
bool ring_sysop(Node& node) {
    // Only the page reads the keyboard meanwhile, so its keys count even with the keyboard off.
    const bool keyboard_was_on = node.console.keyboard_on;
    node.console.keyboard_on = true;
    std::uint8_t last_key = 0;
    for (int round = 0; round < kPageRounds && io::caller_connected(node) && last_key != kCtrlC && last_key != kCtrlK;
         ++round) {
        io::put_text(node, ".");
        io::flush_output(node);
        if (!page_tones(node)) page_tones(node);
        auto key = console::console_take_key(node);
        if (!key) continue;
        last_key = static_cast<std::uint8_t>(*key & 0xFF);
        if (last_key == kEnter) {
            io::put_char(node, '\n');
            return true;
        }
    }
    node.console.keyboard_on = keyboard_was_on;
    return false;
}

void siren(Node& node) {
    for (int sweep = 0; sweep < kSirenSweeps; ++sweep) {
        console::console_bell(node);
        node.clock.sleep_ms(kSweepMs);
    }
}

void open_chat(Node& node) {
    console::console_reset(node);
    io::new_line(node);
    io::begin_split_screen(node);
    node.screen.fill(kChatDividerRow, 0, kChatDividerRow, platform::ScreenBuffer::kColumns - 1, kDoubleLine,
                     kYellowOnBlack);
    node.console.chat_mode = true;
    // The sysop answered at the keyboard and types into the call from here on, as after the
    // chat key (ring_sysop left it on).
    node.console.keyboard_on = true;
    io::put_line(node, "Sysop Online.");
}

}  // namespace

void sysop_not_available(Node& node) {
    io::put_text(node, "\r\nSysop is Not Available\r\n");
    if (node.config.allow_comments && io::ask_yes_no(node, "Do You Wish to Leave a Comment (y/N)? ") == 'Y')
        bulletins::leave_comment(node, bulletins::CommentReason::Chat);
}

void page_sysop(Node& node) {
    if (!bulletins::sysop_is_available(node)) return sysop_not_available(node);
    io::clear_screen(node);
    io::put_line(node, "Paging Sysop. Please Wait...");
    if (ring_sysop(node)) {
        open_chat(node);
    } else {
        siren(node);
        sysop_not_available(node);
    }

    node.term.output_suppressed = false;
    const std::int64_t started = node.clock.local_seconds();
    while (io::caller_connected(node) && node.console.chat_mode && !node.term.output_suppressed)
        io::read_line(node, io::Echo::Text, kChatLineLength);
    // The caller does not pay for the time spent with the sysop.
    node.call.time_allowance += node.clock.local_seconds() - started;
    io::new_line(node);
    if (node.console.chat_mode) io::put_line(node, "Exit Chat Mode");
    node.console.chat_mode = false;
    io::end_split_screen(node);
    console::console_reset(node);
}

}  // namespace zq::chat
