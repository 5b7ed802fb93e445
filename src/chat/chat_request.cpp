/*
 * Lets a free node answer a page while its caller is at a line input. A page is another live
 * node's activity code that names this node; accepting it sets the own code to name the pager and
 * enters the conversation. Refusing withdraws the page and leaves a code that the pager reads as
 * the reason. The own code must be Free for the poll to ask anything, so a lock-out also silences
 * later pages.
 */
#include "chat/chat_request.h"

#include "chat/chat_conversation.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/chat_file.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::chat {

namespace {

// The poll's own questions read lines too: they must not start it again.
class PollGuard {
public:
    // The destructor clears the flag on each way out of the poll, including the return from inside
    // its loop.
    explicit PollGuard(ChatState& state) : state_(state) { state_.poll_running = true; }
    ~PollGuard() { state_.poll_running = false; }
    PollGuard(const PollGuard&) = delete;
    PollGuard& operator=(const PollGuard&) = delete;

private:
    ChatState& state_;
};

// The live test skips a code left behind by a node that is no longer running. Activity takes a
// slot from 0, slot_alive a node number from 1.
bool paged_by_someone(const CommunicationsArea& area, int own) {
    for (int slot = 0; slot < CommunicationsArea::kSlots; ++slot)
        if (slot != own && area.activity(slot) == chatting_with(own) && area.slot_alive(slot + 1)) return true;
    return false;
}

// Asks about the page from the node of slot pager; true when a chat took place.
bool answer_page(Node& node, CommunicationsArea& area, int own, int pager) {
    io::new_line(node);
    auto name = caller_on_port(node, pager + 1);
    if (!name) {
        console::console_print(node, io::format_text("Chat: Couldn't Open File %s\n",
                                                      chat_file_path(node, pager + 1).string().c_str()));
        // An empty name keeps the dereference below valid, so an unreadable chat file does not
        // stop the page from being answered.
        name.emplace();
    }
    io::put_line(node, io::format_text("\a%s is currently on another node", name->c_str()));
    io::put_line(node, "and would like to chat with you");
    if (io::ask_yes_no(node, "Would you like to chat with them (y/N)? ") == 'Y') {
        io::put_line(node, "Paging Other Caller-Depress Any Key to Stop...");
        // This code is the acceptance: the pager's wait ends when it sees something other than
        // Free here. It must be set before the conversation starts.
        area.set_activity(own, chatting_with(pager));
        chat_conversation(node, pager);
        // Also covers a conversation that returned at its first checks without freeing the code.
        area.set_activity(own, Activity::Free);
        return true;
    }
    // Withdraws this page only: a pager that has moved on to another page keeps it.
    (void)area.exchange_activity(pager, chatting_with(own), Activity::Free);
    bool lock_out = io::ask_yes_no(node, "Would you like to lock out further chat requests (y/N)? ") == 'Y';
    // The pager turns Refused back into Free once it has read it, while LockedOut stays in place.
    area.set_activity(own, lock_out ? Activity::LockedOut : Activity::Refused);
    io::put_line(node, "Attempting an internode chat will clear the lock out...");
    io::wait_for_enter(node);
    return false;
}

}  // namespace

bool poll_chat_request(Node& node) {
    CommunicationsArea* area = node.comm_area.get();
    const int own = node.config.modem_port - 1;
    if (area == nullptr || own < 0 || own >= CommunicationsArea::kSlots || node.chat.poll_running) return false;
    if (area->activity(own) != Activity::Free || !paged_by_someone(*area, own)) return false;
    // Taken only after the tests above, since poll_running set earlier would make this call reject
    // itself.
    PollGuard guard(node.chat);

    bool result = false;
    for (int slot = 0; slot < CommunicationsArea::kSlots; ++slot) {
        if (slot == own || !is_chatting(area->activity(slot)) || !area->slot_alive(slot + 1)) continue;
        // Set before the test for whom the node is chatting with, so a chat between two other
        // nodes also makes the result true.
        result = true;
        if (area->activity(slot) != chatting_with(own)) continue;
        // After a refusal the loop goes on, as a second node may be paging too.
        if (answer_page(node, *area, own, slot)) return true;
    }
    return result;
}

}  // namespace zq::chat
