#pragma once
// What terminal mode keeps while it runs: the open phone book and the page shown, the entry last
// dialled, and the switches the sysop sets with the ALT keys.
#include <cstdint>
#include <optional>
#include <string>

#include "formats/phone_book.h"
#include "io/terminal_status.h"
#include "terminal/phone_book_file.h"

namespace zq {
struct Node;
}

namespace zq::terminal {

// The line settings of a dial: an entry's, or the ones in use.
struct LineSettings {
    std::uint32_t rate = 38400;
    char parity = 'N';
    int data_bits = 8;
    int stop_bits = 1;
};

struct TerminalSession {
    TerminalSession(Node& terminal_node, PhoneBookFile phone_book)
        : node(terminal_node), book(std::move(phone_book)) {}

    Node& node;
    PhoneBookFile book;
    formats::PhonePage page;
    std::int64_t page_index = 0;
    // The number last dialled and its settings; nothing before the first dial.
    std::optional<formats::PhoneEntry> current_entry;
    LineSettings line;
    bool echo = false;
    bool sound = true;
    bool split_screen = false;
    bool online_shown = false;
    bool init_pending = true;

    io::TerminalModeStatus status() const {
        return {line.rate, line.parity, line.data_bits, line.stop_bits, sound, echo};
    }
};

// The rates an entry or the modem box may name.
bool is_line_rate(std::uint32_t rate);
// The number a rate field holds, 0 when it holds none.
std::uint32_t rate_of(std::string_view text);
// An entry's line settings (missing or odd values fall back to N, 8, 1).
LineSettings settings_of(const formats::PhoneEntry& entry);
// Sets the port to the settings and remembers them.
void apply_line(TerminalSession& session, const LineSettings& settings);

}  // namespace zq::terminal
