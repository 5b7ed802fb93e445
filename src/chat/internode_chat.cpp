/*
 * Lists the callers on the local nodes and pages the one chosen. Setting the own activity code to
 * name the other slot is the page itself; the paged node answers by changing its own code, which
 * this side polls. The outcome is worked out apart from the waiting, from the code, the elapsed
 * time and the key. An accepted page leads into the conversation, and afterwards the own code goes
 * back to Free.
 */
#include "chat/internode_chat.h"

#include "chat/chat_conversation.h"
#include "io/ask.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/chat_file.h"
#include "node/node.h"

namespace zq::chat {

namespace {

constexpr int kPagingNoticeSeconds = 15;

void tell(Node& node, std::string_view text) {
    io::put_line(node, text);
    io::wait_for_enter(node);
}

}  // namespace

// Depends on its arguments alone, so the order of precedence can be checked without a node or a
// clock.
PageOutcome page_outcome(Activity code, std::int64_t elapsed_seconds, bool key_pressed, std::int64_t idle_limit) {
    // The partner's answer counts first: one who accepted in the page's last seconds is in the
    // chat already and must not be left there alone.
    switch (code) {
    case Activity::Refused: return PageOutcome::Refused;
    case Activity::LockedOut: return PageOutcome::LockedOut;
    case Activity::Busy: return PageOutcome::Busy;
    case Activity::Free: break;
    // A code not named above counts as acceptance, so a newly added refusing code needs its own
    // case.
    default: return PageOutcome::Accepted;
    }
    // With a limit of 300, a key at 269 seconds is an abort, while one at 270 or later is reported
    // as a time-out.
    if (key_pressed && elapsed_seconds < idle_limit - 30) return PageOutcome::Aborted;
    return PageOutcome::TimedOut;
}

// The caller must have set its own code to name this slot, or the other node has no page to see.
// The communications area must exist, as it is dereferenced unchecked.
bool page_node(Node& node, int slot) {
    CommunicationsArea& area = *node.comm_area;
    const std::int64_t limit = node.config.max_idle_seconds;
    const std::int64_t start_ms = node.clock.monotonic_ms();
    // Starts below 0 so the notice also appears in second 0. The loop passes many times per
    // second, and remembering the second prints the notice once for each multiple of 15.
    std::int64_t noticed = -1;
    bool key = false;
    for (;;) {
        std::int64_t now = node.clock.monotonic_ms();
        std::int64_t elapsed = (now - start_ms) / 1000;
        // With a limit of 300 the wait ends by itself at 285 seconds.
        if (area.activity(slot) != Activity::Free || elapsed >= limit - 15 || !io::caller_connected(node)) break;
        if (io::get_key(node, io::KeyMode::NoWait) != 0) {
            key = true;
            break;
        }
        if (elapsed % kPagingNoticeSeconds == 0 && elapsed != noticed) {
            io::put_line(node, "Paging other caller...");
            noticed = elapsed;
        }
        io::flush_output(node);
        io::wait_for_input(node, now + kChatTickMs);
    }
    const std::int64_t elapsed = (node.clock.monotonic_ms() - start_ms) / 1000;

    // The code is read afresh, so an answer that came after the loop's last look still counts. A
    // lost connection with the code still Free ends up as a time-out.
    switch (page_outcome(area.activity(slot), elapsed, key, limit)) {
    case PageOutcome::Accepted: return true;
    case PageOutcome::Refused:
        // The refusal is then exchanged for Free, so that node can be paged again; a lock-out is
        // not reset here.
        io::put_line(node, "That person does not wish to chat at the present time");
        (void)area.exchange_activity(slot, Activity::Refused, Activity::Free);
        io::wait_for_enter(node);
        return false;
    case PageOutcome::LockedOut: tell(node, "That person has turned off chats-Abort"); return false;
    case PageOutcome::Busy: tell(node, "But That Person Cannot Presently Chat"); return false;
    case PageOutcome::Aborted: tell(node, "Chat Request Aborted"); return false;
    case PageOutcome::TimedOut: break;
    }
    io::put_line(node, "Time out-Please try again later");
    io::put_line(node, "Hit a Key...");
    (void)io::get_key(node, io::KeyMode::Wait);
    return false;
}

void internode_chat(Node& node) {
    if (node.call.caller_level < 2) return tell(node, "You Cannot Request Internode Chat Yet");
    CommunicationsArea* area = node.comm_area.get();
    const int own = node.config.modem_port - 1;
    if (area == nullptr || own < 0 || own >= CommunicationsArea::kSlots) return tell(node, "No One Else is Online");

    io::put_line(node, "Looking For Callers Online...");
    for (int slot = 0; slot < CommunicationsArea::kSlots && io::caller_connected(node); ++slot) {
        auto name = caller_on_port(node, slot + 1);
        if (!name) continue;
        io::put_line(node, io::format_text("Caller on Node %d is %s", slot + 1, name->c_str()));
        Activity code = area->activity(slot);
        // The own node appears in the list but is not offered for a page.
        if (slot == own) continue;
        if (code == Activity::Busy) {
            tell(node, "But That Person Cannot Presently Chat");
        } else if (code == Activity::LockedOut) {
            tell(node, "But that person has turned off chats...");
        } else if (io::ask_yes_no(node, "Would you Like to Chat with that Person (y/N)? ") == 'Y') {
            io::new_line(node);
            io::put_line(node, "Paging Other Caller. It may take a moment for the other person to");
            io::put_line(node, "respond. Be patient. Depress any key to stop...");
            // Overwrites whatever the own code was, including a lock-out set when refusing an
            // earlier page.
            area->set_activity(own, chatting_with(slot));
            if (page_node(node, slot)) chat_conversation(node, slot);
            area->set_activity(own, Activity::Free);
            // One page per command: whatever its outcome, the remaining nodes are not offered.
            return;
        }
    }
    tell(node, "No One Else is Online");
    // Ends an own lock-out even when nobody was paged.
    area->set_activity(own, Activity::Free);
}

}  // namespace zq::chat
