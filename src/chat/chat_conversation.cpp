/*
 * Runs one node's side of a conversation over the shared communications area. Each pass shows what
 * joined nodes typed, then takes at most one key from the own caller, echoes it and puts it into
 * the own ring for the others to read. Both directions go through the same output routine, so the
 * column, the last speaker and the choice of prompt are kept in one Conversation object. Joins and
 * departures are found by comparing activity codes with the nodes already known as joined. On the
 * way out the node frees its code and clears its ring.
 */
#include "chat/chat_conversation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "chat/party_line.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/node.h"

namespace zq::chat {

namespace {

// Negative, so it can't be mistaken for a slot, which counts from 0.
constexpr int kSelf = -1;
constexpr int kLineStart = 15;     // the column of a new line, before its prompt
// Both prompts are 16 characters long when the node number has one digit. A new prompt of another
// length needs this value changed with it, or the wrap and backspace limits shift.
constexpr int kTextStart = 16;     // the column just after the prompt
constexpr int kLastColumn = 77;
constexpr int kWrapColumn = 70;
constexpr int kJoinCheckPasses = 20;
constexpr std::uint8_t kBell = 7;
constexpr std::string_view kQuitPrompt = "'//QUIT' QUITS: ";

// Each node's typing in its own colour: node index to colour code.
constexpr std::array<int, 8> kSpeakerColours{io::kColourListing2, io::kColourBulletin, io::kColourMenu,
                                             io::kColourFile,     io::kColourMail,     io::kColourListing1,
                                             io::kColourMail,     io::kColourFile};

struct Conversation {
    Node& node;
    PartyLine line;
    // Indexed by slot. The own entry stays false, so show_others does not read back what this
    // caller typed.
    std::array<bool, 8> joined{};
    int column = kLineStart;
    int last_speaker = kSelf;
    bool quit_prompt_next = true;
    std::array<std::uint8_t, 7> typed{};   // the last seven keys, upper-cased, oldest first
};

// Sends colour codes only when the speaker changes or a line has just begun; begin_line resets the
// colour, so the first character after a prompt needs it set again.
void switch_speaker(Conversation& chat, int speaker) {
    if (speaker != chat.last_speaker || chat.column <= kTextStart) {
        if (speaker == kSelf) {
            io::set_colour(chat.node, io::kColourReset);
            io::set_colour(chat.node, io::kColourListing3);
        } else {
            // The mask keeps the index inside the table of eight colours.
            io::set_colour(chat.node, kSpeakerColours[static_cast<std::size_t>(speaker & 7)]);
        }
        chat.last_speaker = speaker;
    }
}

void chat_output(Conversation& chat, std::uint8_t character) {
    Node& node = chat.node;
    if (character == '\r') {
        // Enter on an empty line, with the column still just behind the prompt, brings the quit
        // hint back on the next line.
        chat.quit_prompt_next = chat.column == kTextStart;
        io::echo_text(node, "\r\n");
        chat.column = kLineStart;
        return;
    }
    if (character == node.term.backspace_char) {
        // The lower bound keeps backspace from eating into the prompt. Blank and second backspace
        // erase the character on screen.
        if (chat.column > kTextStart && chat.column < kLastColumn) {
            io::echo_char(node, character);
            io::echo_char(node, ' ');
            io::echo_char(node, character);
            --chat.column;
        }
    } else if (chat.column < kLastColumn) {
        io::echo_char(node, character);
        ++chat.column;
    }
    // Past column 70 a space breaks the line, while other characters ring the bell as a warning. A
    // word begun at 68 can thus run on to column 77, where further characters are no longer shown.
    if (chat.column > kWrapColumn) {
        if (character == ' ') {
            io::echo_text(node, "\r\n");
            chat.quit_prompt_next = false;
            chat.column = kLineStart;
        } else {
            io::echo_char(node, kBell);
        }
    }
}

void announce(Conversation& chat, int slot, std::string_view what) {
    io::echo_text(chat.node, "\r\n");
    io::put_line(chat.node, io::format_text("Caller on Node %d has %s chat", slot + 1, std::string(what).c_str()));
    chat.column = kLineStart;
}

// Who came and went since the last look.
void check_joined(Conversation& chat) {
    CommunicationsArea& area = *chat.node.comm_area;
    // Refreshed once per look, before the loop compares the slots.
    chat.line.refresh_alive();
    for (int slot = 0; slot < CommunicationsArea::kSlots; ++slot) {
        if (slot == chat.line.own_slot()) continue;
        auto& joined = chat.joined[static_cast<std::size_t>(slot)];
        Activity code = area.activity(slot);
        bool alive = chat.line.alive(slot);
        if (!joined && alive && is_chatting(code)) {
            announce(chat, slot, "joined");
            joined = true;
        } else if (joined && (!alive || code == Activity::Free)) {
            // Only a dead node or a Free code ends a membership. A joined node whose code changes
            // to something else stays joined, so its typing is still shown.
            announce(chat, slot, "dropped");
            joined = false;
        }
    }
}

void begin_line(Conversation& chat) {
    Node& node = chat.node;
    io::set_colour(node, io::kColourReset);
    // Slots count from 0 and nodes from 1: a last speaker in slot 2 is shown as node 3, while the
    // own number comes straight from the port. This runs before switch_speaker, so the prompt
    // names whoever typed last, not who types next.
    int speaker_node = chat.last_speaker == kSelf ? node.config.modem_port : chat.last_speaker + 1;
    io::put_text(node, chat.quit_prompt_next ? std::string(kQuitPrompt)
                                             : io::format_text("Last on Node %d: ", speaker_node));
    chat.column = kTextStart;
}

// Shows what the joined nodes typed; true when anything was shown.
bool show_others(Conversation& chat) {
    bool shown = false;
    for (int slot = 0; slot < CommunicationsArea::kSlots; ++slot) {
        if (!chat.joined[static_cast<std::size_t>(slot)]) continue;
        // At most one ring's worth is taken from a node per round, so a steady typist can't shut
        // out the other nodes or the own keyboard.
        for (int count = 0; count < PartyLine::kRingSize; ++count) {
            auto character = chat.line.take(slot + 1);
            if (!character) break;
            // Every line has its prompt, also one that another node's typing begins.
            if (chat.column == kLineStart) begin_line(chat);
            switch_speaker(chat, slot);
            chat_output(chat, *character);
            shown = true;
        }
    }
    return shown;
}

// The own ring takes the character once its position is free; the others are shown meanwhile,
// so two nodes typing fast at each other never wait on one another.
void store_typed(Conversation& chat, std::uint8_t character) {
    Node& node = chat.node;
    // The patience is counted anew for each character, on the monotonic clock, so setting the time
    // of day does not stretch or shorten it.
    const std::int64_t give_up = node.clock.monotonic_ms() + kRingPatienceMs;
    while (!chat.line.store(character)) {
        if (!io::caller_connected(node) || node.clock.monotonic_ms() >= give_up) {
            // Stores at the cost of unread text, so a reader that has stopped can't hold this
            // caller's keyboard for good.
            chat.line.store(character, Overwrite::Yes);
            return;
        }
        show_others(chat);
        io::flush_output(node);
        node.clock.sleep_ms(kChatTickMs / 2);
    }
}

// Seven keys are kept but the first six compared, so "//QUIT" matches only after one more key has
// pushed it to the front. Backspaces are recorded like other keys, so a command corrected while
// typing does not match.
bool quit_typed(const Conversation& chat) { return std::memcmp(chat.typed.data(), "//QUIT", 6) == 0; }

}  // namespace

void chat_conversation(Node& node, int partner_slot) {
    CommunicationsArea* area = node.comm_area.get();
    const int port = node.config.modem_port;
    if (area == nullptr || port < 1 || port > CommunicationsArea::kSlots) return;
    const int own_slot = port - 1;

    Conversation chat{.node = node, .line = PartyLine(*area, port)};
    // Empties the ring before the first pass, so nothing left from an earlier chat is shown as new
    // typing.
    area->clear_ring(port);
    io::put_line(node, "Entering Chat Mode. Someone Should Type Something!");
    io::put_line(node, "NOTE: EACH CALLER MUST TYPE '//QUIT' TO EXIT!");
    chat.column = kLineStart;

    for (long pass = 0;; ++pass) {
        // Pass 0 looks at once. After that an idle chat looks about once a second: 20 passes of 50
        // ms.
        if (pass % kJoinCheckPasses == 0) check_joined(chat);
        node.term.page_line_count = 0;
        bool busy = show_others(chat);
        // Needed even when nobody typed, so the caller has a prompt to type behind.
        if (chat.column == kLineStart) begin_line(chat);

        if (std::uint8_t key = io::get_key(node, io::KeyMode::NoWait); key != 0) {
            busy = true;
            std::rotate(chat.typed.begin(), chat.typed.begin() + 1, chat.typed.end());
            chat.typed.back() = static_cast<std::uint8_t>(std::toupper(key));
            switch_speaker(chat, kSelf);
            // Echoed before it is stored: store_typed may show other nodes' text while it waits,
            // and the key would then appear behind it.
            chat_output(chat, key);
            store_typed(chat, key);
        }
        chat.line.release_read();
        if (quit_typed(chat) || !io::caller_connected(node)) break;
        io::flush_output(node);
        // Skipped after a busy pass, so fast typing is not slowed by the tick.
        if (!busy) io::wait_for_input(node, node.clock.monotonic_ms() + kChatTickMs);
    }

    // The Free code is what makes the other nodes announce that this one dropped.
    area->set_activity(own_slot, Activity::Free);
    area->clear_ring(port);
    // Only a partner still in this chat with us learns that we left.
    (void)area->exchange_activity(partner_slot, chatting_with(own_slot), kPartnerLeft);
    io::set_colour(node, io::kColourReset);
    io::flush_output(node);
}

}  // namespace zq::chat
