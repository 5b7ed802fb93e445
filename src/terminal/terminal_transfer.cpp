/*
 * Moves one file at a time between the sysop's system and the remote one. Both directions first
 * require a carrier, then ask for a protocol and a file name, and return quietly when either is
 * missing. The protocol box hands back only a key, so the caller builds the choice list again and
 * looks the protocol up there. Receiving creates the file itself and passes the open descriptor
 * on; sending goes through the protocol engines or, for ASCII, a paced typing loop. A transfer
 * that was started ends with bells and a redrawn status line.
 */
#include "terminal/terminal_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <vector>

#include "core/line_wait.h"
#include "files/protocol_menu.h"
#include "files/protocol_run.h"
#include "formats/batch_list.h"
#include "io/text_format.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/node.h"
#include "terminal/local_dialogue.h"
#include "terminal/terminal_view.h"

namespace zq::terminal {
namespace {

constexpr char kZmodemKey = 'Z';
constexpr char kZmodemLetter = 'P';   // the built-in Zmodem's letter in the protocol list

struct Choice {
    char key;
    files::Protocol protocol;
};

// The built-in engines, Zmodem among them, then the configured external protocols.
std::vector<Choice> choices(Node& node) {
    // Two passes put the built-in engines first, so they win a contested key: an external protocol
    // lettered Z is left out once Zmodem has taken that key.
    std::vector<Choice> found;
    for (const files::Protocol& protocol : files::transfer_protocols(node)) {
        if (protocol.external >= 0) continue;
        found.push_back({protocol.letter == kZmodemLetter ? kZmodemKey : protocol.letter, protocol});
    }
    for (const files::Protocol& protocol : files::transfer_protocols(node)) {
        if (protocol.external < 0) continue;
        bool taken = false;
        for (const Choice& choice : found) taken = taken || choice.key == protocol.letter;
        if (!taken) found.push_back({protocol.letter, protocol});
    }
    return found;
}

// The pointer refers into list and is valid only while that vector lives unchanged; a key without
// an entry gives nullptr.
const Choice* choice_of(const std::vector<Choice>& list, char key) {
    for (const Choice& choice : list) {
        if (choice.key == key) return &choice;
    }
    return nullptr;
}

void bells(TerminalSession& session) {
    if (!session.sound) return;
    for (int i = 0; i < 5; ++i) {
        console::console_print(session.node, "\a");
        session.node.clock.sleep_ms(200);
    }
}

bool talking(TerminalSession& session) {
    if (serial::com_carrier(session.node)) return true;
    show(session.node, session.status(), "Ummm...  You don't seem to be talking to anybody...\r\n");
    return false;
}

files::FoundFile found_file(const std::filesystem::path& path) {
    files::FoundFile file;
    file.name = path.filename().string();
    // Only the name given to the protocol is upper-cased; host_path keeps its case, since the
    // host's file system may tell the two apart.
    for (char& c : file.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    file.host_path = path;
    return file;
}

}  // namespace

char protocol_select(TerminalSession& session, Direction direction) {
    Node& node = session.node;
    const std::vector<Choice> list = choices(node);
    std::vector<std::string> lines{"[A]SCII", "[C]hecksum/Xmodem", "[X]modem/CRC", "[1]K-Xmodem (old Ymodem)",
                                   "[S]ealink", "[Z]modem"};
    std::vector<const Choice*> external;
    for (const Choice& choice : list) {
        if (choice.protocol.external >= 0) external.push_back(&choice);
    }
    // Two externals share a row and at most 14 are listed, which makes seven rows; one beyond that
    // still answers to its letter, because the key is looked up in the full list.
    for (std::size_t i = 0; i < external.size() && i < 14; i += 2) {
        std::string left(external[i]->protocol.name.substr(1));
        if (i + 1 < external.size()) {
            std::string right(external[i + 1]->protocol.name.substr(1));
            // Both names are padded and cut to 30 characters: 3 + 30 + 2 + 3 + 30 makes 68,
            // exactly the text width of this box.
            lines.push_back(io::format_text("[%c]%-30.30s  [%c]%-30.30s", external[i]->key, left.c_str(),
                                            external[i + 1]->key, right.c_str()));
        } else {
            lines.push_back(io::format_text("[%c]%-30.30s", external[i]->key, left.c_str()));
        }
    }
    (void)direction;
    // Lines start at box row 3 and the bottom frame follows the last one: 13 lines fill screen
    // rows 5 to 17, and the frame is row 18.
    Box box(node, 2, 4, 4 + static_cast<int>(lines.size()) + 1, 75, "Select Transfer Protocol:");
    for (std::size_t i = 0; i < lines.size(); ++i) box.text(static_cast<int>(i) + 3, lines[i]);
    box.cursor(1, 26);
    // The low byte of a BIOS key code is its character; function keys have 0 there, match no
    // choice and count as quitting.
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(next_key(node) & 0xFF)));
    return choice_of(list, key) != nullptr ? key : files::kQuit;
}

void terminal_get_file(TerminalSession& session) {
    Node& node = session.node;
    if (!talking(session)) return;
    const char key = protocol_select(session, Direction::Receive);
    const std::vector<Choice> list = choices(node);
    const Choice* choice = choice_of(list, key);
    if (choice == nullptr) return;
    LocalDialogue dialogue(session);
    std::string name = dialogue.ask("FileName You're Receiving (Depress Enter to Abort)? ", 49, io::Echo::Text);
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return;
    const std::filesystem::path target = node.paths.to_host(name);
    std::error_code error;
    if (std::filesystem::exists(target, error)) {
        dialogue.put_text("File Exists - Overwrite?");
        const char answer = static_cast<char>(std::toupper(next_key(node) & 0xFF));
        dialogue.new_line();
        if (answer != 'Y') {
            dialogue.put_line("\r\nDownload Abort");
            return;
        }
        std::filesystem::remove(target, error);
    }
    // O_EXCL insists on creating the file here, so one that could not be removed, or that appeared
    // since the check, makes the open fail instead of being written over.
    int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0) {
        dialogue.put_line("Can't Open File-Abort");
        return;
    }
    files::TransferOutcome outcome =
        files::receive_file(node, dialogue, choice->protocol, target, fd, target.filename().string());
    if (!outcome.ok) std::filesystem::remove(target, error);
    bells(session);
    io::terminal_status_line(node, session.status());
}

void terminal_send_file(TerminalSession& session) {
    Node& node = session.node;
    if (!talking(session)) return;
    const char key = protocol_select(session, Direction::Send);
    const std::vector<Choice> list = choices(node);
    const Choice* choice = choice_of(list, key);
    if (choice == nullptr) return;
    LocalDialogue dialogue(session);
    std::string name = dialogue.ask("FileName to Send (Depress Enter to Abort)? ", 49, io::Echo::Text);
    if (name.empty()) return;
    const std::filesystem::path path = node.paths.to_host(name);
    // External protocols find the file to send in the batch list, as for a caller's download.
    std::string list_name = formats::batch_list_name(choice->protocol.letter, node.config.node_number);
    // The temporary stream closes at the end of this statement, so the list is written out before
    // a protocol runs.
    std::ofstream(node.paths.to_host(node.config.bbs_path, list_name), std::ios::binary | std::ios::trunc)
        << path.string() << "\r\n";
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        dialogue.put_line("Can't Open File-Abort");
        return;
    }
    probe.close();
    if (key == 'A') {
        terminal_ascii_send(session, path);
    } else {
        files::TransferRequest request;
        request.letter = choice->protocol.letter;
        request.found = found_file(path);
        request.name = request.found->name;
        files::send_files(node, dialogue, choice->protocol, request);
    }
    bells(session);
    io::terminal_status_line(node, session.status());
}

void terminal_ascii_send(TerminalSession& session, const std::filesystem::path& path) {
    Node& node = session.node;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        show(node, session.status(), "Can't Open " + path.filename().string() + " - Hit a Key");
        next_key(node);
        return;
    }
    bool line_empty = true;
    char c = 0;
    while (in.get(c)) {
        console::console_poll(node);
        if (console::console_key_waiting(node)) {
            // The key that stops the sending is consumed, or the next reader of the console would
            // get it as input.
            console::console_take_key(node);
            break;
        }
        // Dropping LF leaves line_empty alone: in CR LF CR LF the second CR still finds an empty
        // line and goes out after two blanks.
        if (c == '\n') continue;
        if (c == '\r' && line_empty) serial::com_send_modem_string(node, "  ", 20, 0);
        serial::com_send_byte(node, static_cast<std::uint8_t>(c));
        node.clock.sleep_ms(20);
        line_empty = c == '\r';
        std::uint8_t byte = 0;
        while (serial::com_receive_byte(node, byte)) {
            if (c == '\r') continue;   // input is purged after every line
            // A received ESC is shown as text, so the remote's control sequences don't act on the
            // screen during the sending.
            if (byte == 0x1B) show(node, session.status(), "<ESC>");
            else show_remote(node, session.status(), std::span(&byte, 1));
        }
    }
}

}  // namespace zq::terminal
