/*
 * Runs one node's side of a LAN chat, from the choice of area to the farewell line.
 * lan_select_area() settles the letter, lan_chat_enter() opens the settings, the shared area and
 * the transport, and lan_conversation() loops over keys and arriving lines. A typed line is not
 * copied to the upper window on Enter: send_line() sends it to the peers and to this machine, the
 * node that receives it stores it in the shared area, and lan_service() shows it from there. What
 * a node displays therefore comes from the area, not straight from its socket.
 */
#include "chat/lan_chat.h"

#include <poll.h>

#include <array>
#include <cctype>
#include <cstring>

#include "chat/lan_area.h"
#include "chat/lan_transport.h"
#include "io/ask.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/text_format.h"
#include "io/time_limit.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::chat {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kDoubleLine = 0xCD;
constexpr std::uint8_t kAttribute = 0x0E;
constexpr int kTypingColumn = 11;
constexpr int kSysopRow = 16;
constexpr int kCallerRow = 18;
constexpr int kLastLineRow = 14;
constexpr int kLanTickMs = 50;
// Seven characters of name and "> ", the longest prefix lan_caller_prefix() makes. It fills
// columns 0-8 and so stays clear of the typing column.
constexpr std::size_t kPrefixLimit = 9;
constexpr std::string_view kSysopPrefix = "SYSOP> ";

// One typist's line: the sysop's at the console, or the caller's.
struct Typist {
    LanSide side;
    int row;
    std::string line;
    // Stays at kTypingColumn + line.size() while keys come in: lan_key() changes both together,
    // and its backspace relies on that.
    int column = kTypingColumn;
    // Six bytes, as many as //QUIT has. Each typist has its own, so keys of the sysop and the
    // caller do not mix into one quit word.
    std::array<std::uint8_t, 6> keys{};
};

// Holds references to the settings, area and transport that are locals of lan_chat_enter(), so it
// must not outlive that call.
struct LanConversation {
    Node& node;
    LanArea& area;
    LanTransport& transport;
    const LanSettings& settings;
    int area_index;
    std::string prefix;
    Typist sysop{LanSide::Sysop, kSysopRow, {}};
    Typist caller{LanSide::Caller, kCallerRow, {}};
    // The next slot to look at. It moves on together with seen, the value of the area's count up
    // to which this node has looked.
    int display_index = 0;
    std::uint8_t seen = 0;
    int display_row = 0;
};

std::optional<LanSettings> settings_of(Node& node) {
    std::string error;
    auto settings = lan_settings(node.host.lan_bind, node.host.lan_peers, node.host.lan_key_file, error);
    // An unset bind address gives no settings but leaves error empty, so a machine without LAN
    // chat prints nothing here.
    if (!error.empty()) console::console_print(node, error + "\n");
    return settings;
}

bool is_member(const Node& node, int conference) {
    if (conference < 1 || conference > node.config.conference_count) return false;
    const auto& bytes = node.user.record.conferences;
    std::size_t byte = static_cast<std::size_t>(conference - 1) / 8;
    // Conference 6 is byte 0, bit 5. A record too short to hold the bit counts as no membership.
    return byte < bytes.size() && (bytes[byte] >> ((conference - 1) % 8) & 1) != 0;
}

void put_screen(Node& node, int row, int column, std::string_view text) {
    for (char c : text) {
        if (column >= platform::ScreenBuffer::kColumns) break;
        node.screen.put_cell(row, column++, static_cast<std::uint8_t>(c), kAttribute);
    }
}

void draw_split(Node& node, int area_index, std::string_view prefix) {
    console::console_clear(node, kCallerRow + 1);
    node.screen.fill(15, 0, 15, 79, kDoubleLine, kAttribute);
    put_screen(node, 15, 35, " LAN Chat ");
    put_screen(node, kSysopRow, 0, kSysopPrefix);
    node.screen.fill(17, 0, 17, 79, kDoubleLine, kAttribute);
    std::string title = area_index == kLanMainArea ? " ZQ-BBS Main Conference "
                                                   : io::format_text(" Conference %d ", area_index + 1);
    // Both titles end up centred: the main one has 24 characters and starts at (80 - 24) / 2 = 28,
    // while " Conference 3 " has 14 and starts at 33.
    put_screen(node, 17, area_index == kLanMainArea ? 28 : static_cast<int>(80 - title.size()) / 2, title);
    put_screen(node, kCallerRow, 0, prefix);
    // Received lines flow in rows 0-14 and scroll there.
    node.term.mirror.set_window(platform::TextWindow{0, 0, kLastLineRow, 79, 0, 0});
    node.term.mirror.move_cursor(0, 0);
}

void send_line(LanConversation& chat, Typist& typist) {
    std::array<std::uint8_t, kLanLineBytes> line{};
    line[0] = lan_area_tag(chat.area_index);
    std::string text = std::string(typist.side == LanSide::Sysop ? kSysopPrefix : chat.prefix).substr(0, kPrefixLimit);
    text += ' ';
    text += typist.line;
    // The text may fill bytes 1-79; byte 80 stays 0 as the terminator. A full caller's line fits:
    // 9 characters of prefix, a blank and 67 typed ones make 77.
    for (std::size_t i = 0; i < text.size() && i + 1 < kLanLineBytes - 1; ++i) line[i + 1] = static_cast<std::uint8_t>(text[i]);
    chat.area.keep_sent(typist.side, chat.node.config.modem_port, line);
    LanDatagram datagram{.area = chat.area_index, .machine = chat.settings.machine,
                         .sequence = ++chat.node.chat.lan_sequence, .line = line};
    chat.transport.send_to_all(encode_lan_datagram(datagram, chat.settings.key));
}

void clear_typing(Node& node, const Typist& typist) {
    node.screen.fill(typist.row, kTypingColumn, typist.row, 79, ' ', kAttribute);
}

// One key for a typist's line.
void lan_key(LanConversation& chat, Typist& typist, std::uint8_t key) {
    Node& node = chat.node;
    const bool caller = typist.side == LanSide::Caller;
    if (key == kBackspace) {
        if (typist.line.empty()) return;
        typist.line.pop_back();
        --typist.column;
        node.screen.put_cell(typist.row, typist.column, ' ', kAttribute);
        if (caller) {
            // Backspace alone just moves a terminal's cursor, so the character is overwritten with
            // a blank and the cursor moved back again.
            for (std::uint8_t c : {kBackspace, std::uint8_t{' '}, kBackspace}) serial::com_send_byte(node, c);
        }
        return;
    }
    if (key == kEnter) {
        if (caller) {
            serial::com_send_byte(node, '\r');
            if (node.term.line_feeds != 0) serial::com_send_byte(node, '\n');
        } else {
            // The decoder lets this LF through, so it travels with the sysop's text and comes
            // before the line end that lan_service() adds.
            typist.line += '\n';
        }
        send_line(chat, typist);
        typist.line.clear();
        typist.column = kTypingColumn;
        clear_typing(node, typist);
        return;
    }
    if (key < 32 || key > 126) return;
    // The key typed at column 77 is replaced by a BEL, which is stored and sent as the last
    // character of the line. From column 78 on keys are refused, with a BEL to the caller alone.
    if (typist.column >= 77) key = kBell;
    if (typist.column > 77 || typist.line.size() > 78) {
        if (caller) serial::com_send_byte(node, kBell);
        return;
    }
    typist.line += static_cast<char>(key);
    node.screen.put_cell(typist.row, typist.column++, key, kAttribute);
    if (caller) serial::com_send_byte(node, key);
}

bool quit_typed(Typist& typist, std::uint8_t key) { return io::quit_word_typed(typist.keys, key); }

// Takes in what arrived and shows the lines of this node's area; true when anything came.
bool lan_service(LanConversation& chat) {
    bool busy = false;
    // Lines of other areas are stored too. A datagram for this machine reaches just one of its
    // nodes, so skipping them here would lose them for the nodes that show those areas.
    while (auto bytes = chat.transport.receive()) {
        LanDecoded decoded = decode_lan_datagram(*bytes, chat.settings.key);
        if (decoded.datagram) chat.area.store(decoded.datagram->line);
        busy = true;
    }
    Node& node = chat.node;
    // Read once, so the loop below has a fixed end; lines stored later are left for the next call.
    std::uint8_t count = chat.area.stored_count();
    // More lines than the area keeps since the last look: go on from the oldest one kept.
    if (static_cast<std::uint8_t>(count - chat.seen) > LanArea::kStoredLines) {
        // The casts keep the arithmetic right when the count wraps: count 5 and seen 250 are 11
        // apart, one more than the area keeps, so seen becomes 251. The slot at the write index is
        // the next to be overwritten and so the oldest.
        chat.seen = static_cast<std::uint8_t>(count - LanArea::kStoredLines);
        chat.display_index = chat.area.write_index();
    }
    while (chat.seen != count) {
        if (chat.area.tag(chat.display_index) == lan_area_tag(chat.area_index)) {
            io::put_text(node, chat.area.text(chat.display_index));
            io::put_text(node, "\r\n");
            busy = true;
        }
        // Lines of other areas are stepped over but still counted, or slot and count would drift
        // apart.
        chat.display_index = (chat.display_index + 1) % LanArea::kStoredLines;
        ++chat.seen;
    }
    if (busy) io::flush_output(node);
    return busy;
}

void wait_for_anything(LanConversation& chat) {
    Node& node = chat.node;
    std::array<pollfd, 3> fds{};
    // Descriptors that are not there are left out, so the wait gets just the first count entries.
    std::size_t count = 0;
    if (!node.call.local_session) {
        if (int fd = serial::com_poll_fd(node); fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    }
    if (int fd = console::console_input_fd(node); fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    fds[count++] = pollfd{chat.transport.fd(), POLLIN, 0};
    // Lines another node of this machine took in show up in the area without a wake-up here.
    std::int64_t deadline = console::console_next_deadline_ms(node, node.clock.monotonic_ms() + kLanTickMs);
    node.clock.wait(std::span(fds.data(), count), deadline);
}

void lan_conversation(LanConversation& chat) {
    Node& node = chat.node;
    // Kept to be put back at the end. The limit is tripled for the conversation and capped to fit
    // 16 bits: 12000 would give 36000 and becomes 32767.
    const std::int16_t idle = node.config.max_idle_seconds;
    node.config.max_idle_seconds = static_cast<std::int16_t>(std::min(3 * idle, 32767));
    io::put_line(node, "To Exit this Conference, Type \"//QUIT\".");
    (void)io::ask(node, "Select \"Split Screen\" Mode Now.  Depress [Enter] to Begin ", 1, io::Echo::Text);
    io::put_text(node, "\r\n\r\n\r\n");
    io::put_text(node, chat.prefix);
    io::flush_output(node);
    draw_split(node, chat.area_index, chat.prefix);
    chat.display_index = 0;
    // Makes the slots below the write index count as unseen, so a newcomer gets some recent lines.
    // With count 23 and write index 3, seen starts at 20 and the first lan_service() goes through
    // slots 0-2.
    chat.seen = static_cast<std::uint8_t>(chat.area.stored_count() - chat.area.write_index());

    bool quit = false;
    while (!quit && io::caller_connected(node) && io::check_time_limit(node) > 0) {
        bool busy = false;
        console::console_poll(node);
        // One key at most is taken in each pass, the console's first; the caller's port is read
        // when the console had none. Arriving lines are looked at in every pass.
        if (auto key = console::console_take_key(node)) {
            std::uint8_t code = static_cast<std::uint8_t>(*key & 0xFF);
            if (code == 0) code = static_cast<std::uint8_t>(*key >> 8);
            lan_key(chat, chat.sysop, code);
            quit = quit_typed(chat.sysop, code);
            busy = true;
        } else if (std::uint8_t byte = 0; !node.call.local_session && serial::com_receive_byte(node, byte)) {
            lan_key(chat, chat.caller, byte);
            quit = quit_typed(chat.caller, byte);
            busy = true;
        }
        if (lan_service(chat)) busy = true;
        // Waits after an idle pass only, so keys already queued are taken without a delay between
        // them.
        if (!busy && !quit) wait_for_anything(chat);
    }

    // Replaces what was being typed, so the quit word itself is not sent to the others.
    chat.caller.line = "This Caller has Left the Conference";
    // Comes before the farewell is sent; done afterwards, it could wipe the farewell before the
    // other nodes have read it.
    chat.area.clear_lines();
    send_line(chat, chat.caller);
    // Gives the farewell time to come back through the socket, so that the next call can store and
    // show it while the transport is still open.
    node.clock.sleep_ms(500);
    lan_service(chat);
    serial::com_purge_input(node);
    node.term.mirror.set_window(platform::AnsiMirror::caller_area());
    console::console_clear_caller_area(node);
    io::clear_screen(node);
    io::wait_for_enter(node);
    node.config.max_idle_seconds = idle;
}

}  // namespace

std::string lan_caller_prefix(const std::string& caller_name) {
    // A name without a blank is taken whole, since find() then gives npos.
    std::string first = caller_name.substr(0, caller_name.find(' '));
    if (first.size() > 7) first.resize(7);
    return first + "> ";
}

bool lan_chat_available(Node& node) {
    // The settings are parsed and the key file is read anew on each call, and a faulty setting
    // prints its message each time.
    return node.config.allow_lan_chat && !node.host.lan_bind.empty() && settings_of(node).has_value();
}

int lan_chat_enter(Node& node, char letter) {
    auto settings = settings_of(node);
    auto area = settings ? LanArea::open(node.comm_area ? node.comm_area->name() : std::string()) : nullptr;
    io::put_text(node, "Adding Your Name... Wait ");
    io::flush_output(node);
    serial::com_purge_input(node);
    // Stays empty as well when the settings or the area are missing, so the one test below covers
    // all three.
    auto transport = settings && area ? LanTransport::open(*settings) : std::nullopt;
    if (!transport) {
        io::put_line(node, "Can't Add Name!");
        console::console_print(node, "Abort - LAN Support Not Available - Please Tell SYSOP\n");
        return 0;
    }
    io::put_line(node, "           Added");
    // 'A' gives 6, and 'B' to 'G' give 0 to 5. The letter must be one of these, as
    // lan_select_area() makes sure.
    int index = letter == 'A' ? kLanMainArea : letter - 'B';
    LanConversation chat{.node = node, .area = *area, .transport = *transport, .settings = *settings,
                         .area_index = index, .prefix = lan_caller_prefix(node.call.caller_name)};
    lan_conversation(chat);
    return 1;
}

void lan_select_area(Node& node) {
    if (io::ask_yes_no(node, "Do You Wish to Proceed (Y/n)? ") == 'N') return;
    io::set_colour(node, io::kColourListing1);
    io::put_line(node, "Select the Chat Area You Wish to Monitor from the Following:");
    io::set_colour(node, io::kColourListing2);
    io::put_text(node, "A: ");
    io::set_colour(node, io::kColourListing3);
    io::put_line(node, "Main Menu Chat Area (Default)");
    for (int k = 1; k <= 6; ++k) {
        if (!is_member(node, k)) continue;
        io::set_colour(node, io::kColourListing2);
        io::put_text(node, io::format_text("%c: ", 'A' + k));
        io::set_colour(node, io::kColourListing3);
        io::put_line(node, io::format_text("Conference %d", k));
    }
    io::set_colour(node, io::kColourListing2);
    std::string answer = io::ask(node, "Enter Chat Area (Depress [Enter] for Default):  ", 1, io::Echo::Text);
    // The cast matters for bytes above 127, which as a negative char would be outside what
    // toupper() accepts.
    char letter = answer.empty() ? 'A' : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
    if (letter >= 'B' && letter <= 'G') {
        // 'C' - 'A' is 2, so C means conference 2. Membership is tested again because a caller can
        // type a letter the list left out.
        if (is_member(node, letter - 'A')) {
            io::put_line(node, io::format_text("Conference Area %c Selected", letter));
        } else {
            io::put_line(node, "You are not a Member of That Conference - Main Conference Selected");
            letter = 'A';
        }
    } else {
        letter = 'A';
        io::put_line(node, "Chat Area \"ZQ-BBS Main\" Selected");
    }
    (void)lan_chat_enter(node, letter);
}

}  // namespace zq::chat
