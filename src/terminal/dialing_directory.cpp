/*
 * Draws the phone book boxes on the console, reads the sysop's answers and turns them into line
 * settings and dial strings. The directory loop works on the one page held in the session and
 * reads it from the book again on each pass, so an edit must be written back before it shows.
 * Dialing an entry leaves it in the session as the current one, which redial repeats and the modem
 * parameters box updates. Every way of dialing ends in the same dial string, whose prefix and
 * suffix come from the book's header, so the header has to be loaded first.
 */
#include "terminal/dialing_directory.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>

#include "core/line_wait.h"
#include "io/text_format.h"
#include "node/com_port.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/node.h"
#include "platform/key_decoder.h"
#include "terminal/terminal_view.h"

namespace zq::terminal {
namespace {

namespace key = platform::key;

// The column titles stand on row 3, the entries on rows 4 to 18 and the prompt on row 20, all
// within the box of rows 1 to 22.
constexpr int kDirectoryTop = 1;
constexpr int kDirectoryBottom = 22;
// Half of a page: the left column shows indexes 0 to 14 and the right one 15 to 29. A larger value
// would index past the end of the page's entries.
constexpr int kEntryRows = 15;
constexpr int kPromptRow = 20;
constexpr std::uint8_t kDirectoryAttribute = 0x1F;

void beep(Node& node) { console::console_print(node, "\a"); }

// std::toupper takes only unsigned char values and EOF, so a char that is negative has to be cast
// first.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// A number typed into a prompt, -1 when it is none.
int number_of(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12" gives 12, while "12a", a leading blank, an empty
    // answer or a value too large for an int gives -1.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
    return value;
}

// The fields add up to 38 characters (3, 14, 14 and 4 with three blanks), so a line starting at
// column 2 ends at column 39, clear of the right half at column 41. Longer names are cut for
// display only.
std::string entry_line(const formats::PhoneEntry& entry, std::int64_t number) {
    std::string name(entry.name.text()), phone(entry.number.text()), rate(entry.rate.text());
    return io::format_text("%3.3d %-14.14s %-14.14s %-4.4s", static_cast<int>(number), name.c_str(), phone.c_str(),
                           rate.c_str());
}

// Blanks columns 1 to 78 first, so neither an older prompt nor its answer shows through and the
// box's sides stay. The cursor goes right behind the prompt: "Dial Which Entry? " has 18
// characters, so typing starts at column 20.
std::string ask_at(Node& node, int row, std::string_view prompt, std::size_t maximum) {
    node.screen.fill(row, 1, row, 78, ' ', kDirectoryAttribute);
    node.screen.write_text(row, 2, prompt, kDirectoryAttribute);
    node.screen.set_cursor(row, 2 + static_cast<int>(prompt.size()));
    return read_line(node, maximum);
}

// A one-key answer, upper-cased.
char ask_key(Node& node, int row, std::string_view prompt) {
    node.screen.fill(row, 1, row, 78, ' ', kDirectoryAttribute);
    node.screen.write_text(row, 2, prompt, kDirectoryAttribute);
    node.screen.set_cursor(row, 2 + static_cast<int>(prompt.size()));
    // Keys without a character, such as the Alt and paging keys, have a low byte of 0 and so never
    // match a letter.
    return upper(static_cast<char>(next_key(node) & 0xFF));
}

void draw_directory(TerminalSession& session, Box& box) {
    Node& node = session.node;
    box.text(1, "                              Dialing Directory");
    node.screen.write_text(kDirectoryTop + 2, 2, "Entry  Name        Number         Baud", kDirectoryAttribute);
    node.screen.write_text(kDirectoryTop + 2, 41, "Entry  Name        Number         Baud", kDirectoryAttribute);
    // Entry numbers start at 1 and run on across the pages: with 30 entries to a page, page index
    // 1 begins at 31, with 31 to 45 on the left and 46 to 60 on the right.
    const std::int64_t first = session.page_index * static_cast<std::int64_t>(formats::PhonePage::kEntries) + 1;
    for (int row = 0; row < kEntryRows; ++row) {
        const auto& left = session.page.entries[static_cast<std::size_t>(row)];
        const auto& right = session.page.entries[static_cast<std::size_t>(row + kEntryRows)];
        node.screen.write_text(kDirectoryTop + 3 + row, 2, entry_line(left, first + row), kDirectoryAttribute);
        node.screen.write_text(kDirectoryTop + 3 + row, 41, entry_line(right, first + row + kEntryRows),
                               kDirectoryAttribute);
    }
}

// The index on the current page of an entry number typed, or -1 when it is not on the page.
int index_on_page(const TerminalSession& session, int number) {
    const std::int64_t first = session.page_index * static_cast<std::int64_t>(formats::PhonePage::kEntries) + 1;
    // On page index 1, which holds 31 to 60, the number 45 gives 14, while 30 and 61 give -1. A
    // failed number_of is refused here too, as first is at least 1.
    if (number < first || number >= first + static_cast<std::int64_t>(formats::PhonePage::kEntries)) return -1;
    return static_cast<int>(number - first);
}

void dial_entry(TerminalSession& session, const formats::PhoneEntry& entry) {
    Node& node = session.node;
    const LineSettings settings = settings_of(entry);
    std::string name(entry.name.text()), phone(entry.number.text()), rate(entry.rate.text());
    show(node, session.status(),
         io::format_text("Dialing %s:   %s, Baud Rate = %s (%d,%c,%d)", name.c_str(), phone.c_str(), rate.c_str(),
                         settings.data_bits, settings.parity, settings.stop_bits));
    show(node, session.status(), "\r\n");
    // Stored before the call goes out, so redial can repeat it whether or not it gets through.
    session.current_entry = entry;
    serial::com_purge_input(node);
    // The line takes the entry's settings before the dial string is sent, because the string
    // itself goes out with them.
    apply_line(session, settings);
    node.clock.sleep_ms(1000);
    send_dial_string(session, phone);
    // Drops what came in during the dialing, such as the modem's echo of the command, before the
    // terminal loop can show it.
    serial::com_purge_input(node);
}

}  // namespace

void send_dial_string(TerminalSession& session, std::string_view number) {
    const formats::PhoneBookHeader& header = session.book.header;
    // With the prefix ATDT, the number 5550100 and an empty suffix, the modem gets ATDT5550100 and
    // a CR. The modem acts on the command only when the CR arrives.
    std::string dial = std::string(header.prefix.text()) + std::string(number) + std::string(header.suffix.text()) + "\r";
    serial::com_send_modem_string(session.node, dial, 50, 200);
}

void dialing_directory(TerminalSession& session) {
    Node& node = session.node;
    // The loop only records what to dial. The dialing follows after it, when the directory box has
    // gone out of scope. At most one of the two is set, since either choice ends the loop.
    std::optional<formats::PhoneEntry> to_dial;
    std::string manual;
    for (bool open = true; open;) {
        // A page that can't be read shows as blank entries, so the entries of the page shown
        // before are not taken for this one's.
        if (!session.book.read_page(node, session.page_index, session.page)) session.page = {};
        Box box(node, kDirectoryTop, 0, kDirectoryBottom, 79, "");
        draw_directory(session, box);
        node.screen.set_cursor(kPromptRow, 2);
        std::uint16_t pressed = next_key(node);
        char letter = upper(static_cast<char>(pressed & 0xFF));
        // The Alt keys carry no character in their low byte, so they are mapped to the plain
        // letters here and share their branches.
        if (pressed == key::kAltD) letter = 'D';
        if (pressed == key::kAltE) letter = 'E';
        if (pressed == key::kAltM) letter = 'M';
        if (pressed == key::kPageUp) {
            if (session.page_index > 0) --session.page_index;
        } else if (pressed == key::kPageDown) {
            // On the last page PgDn offers to append one: with two pages and page index 1, a Y
            // writes a blank page at index 2, holding entries 61 to 90. The directory moves there
            // only if the write succeeded.
            if (session.page_index + 1 < session.book.page_count()) {
                ++session.page_index;
            } else if (ask_key(node, kPromptRow, "End of Phone Book... Enlarge (Y/N)? ") == 'Y') {
                const std::int64_t index = session.book.page_count();
                if (session.book.write_page(node, index, formats::PhonePage{})) session.page_index = index;
            }
        } else if (pressed == key::kEscape) {
            open = false;
        } else if (letter == 'D') {
            // Only entries of the page shown can be dialed. With a bad or absent number the
            // directory is just drawn again.
            int index = index_on_page(session, number_of(ask_at(node, kPromptRow, "Dial Which Entry? ", 4)));
            if (index >= 0) {
                // A copy, so the entry to dial no longer depends on the session's page.
                to_dial = session.page.entries[static_cast<std::size_t>(index)];
                open = false;
            }
        } else if (letter == 'E') {
            int number = number_of(ask_at(node, kPromptRow, "Edit Which Entry? ", 4));
            int index = number >= 1 && number <= 999 ? index_on_page(session, number) : -1;
            if (index >= 0) phone_entry_edit(session, index);
        } else if (letter == 'M') {
            // Empties the inside of the box, leaving its frame, as the prompt takes the row of the
            // column titles. An empty answer returns to the directory.
            node.screen.fill(kDirectoryTop + 1, 1, kDirectoryBottom - 1, 78, ' ', kDirectoryAttribute);
            manual = ask_at(node, kDirectoryTop + 2, "Enter Number to Dial: ", 30);
            if (!manual.empty()) open = false;
        } else {
            beep(node);
        }
    }
    if (to_dial) {
        dial_entry(session, *to_dial);
    } else if (!manual.empty()) {
        show(node, session.status(), "Dialing " + manual + "\r\n");
        // A manual number is dialed with the line settings as they are, and the current entry is
        // left alone.
        send_dial_string(session, manual);
        serial::com_purge_input(node);
    }
}

// Shows the six fields and then asks for them in the same order. The answers go straight into the
// session's page, and the page is written as a whole at the end, so the session must hold the page
// that belongs to page_index.
void phone_entry_edit(TerminalSession& session, int index) {
    Node& node = session.node;
    if (index < 0 || index >= static_cast<int>(formats::PhonePage::kEntries)) return;
    formats::PhoneEntry& entry = session.page.entries[static_cast<std::size_t>(index)];
    const int number = static_cast<int>(session.page_index * static_cast<std::int64_t>(formats::PhonePage::kEntries)) +
                       index + 1;
    Box box(node, 5, 10, 14, 69, io::format_text("Edit Phone Book Entry %3d", number));
    constexpr int kColumn = 15;
    const std::array<std::string_view, 6> labels{"System Name:", "Phone Number:", "Baud Rate:",
                                                 "Parity:                ('N','E','O')",
                                                 "Data Bits:             ('7','8')",
                                                 "Stop Bits:             ('1','2')"};
    // A zero in these fields means not set: it shows as a blank, and Enter leaves it at zero.
    const std::string old_parity = entry.parity != 0 ? std::string(1, entry.parity) : std::string();
    const std::string old_data = entry.data_bits != 0 ? std::to_string(entry.data_bits) : std::string();
    const std::string old_stop = entry.stop_bits != 0 ? std::to_string(entry.stop_bits) : std::string();
    const std::array<std::string, 6> values{std::string(entry.name.text()), std::string(entry.number.text()),
                                            std::string(entry.rate.text()), old_parity, old_data, old_stop};
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string line(labels[i]);
        // std::string::replace throws when its start lies past the end, so short labels are padded
        // first: "System Name:" grows from 12 to 15 characters. In the longer labels the value
        // overwrites blanks, and the choices in brackets stay in place.
        line.resize(std::max(line.size(), static_cast<std::size_t>(kColumn)), ' ');
        line.replace(kColumn, values[i].size(), values[i]);
        box.text(static_cast<int>(i) + 3, line);
    }
    // Enter alone keeps the old value, even one the check would refuse; any other answer is asked
    // for again until the check accepts it. The result is a copy, so a field is never set from a
    // view of its own text.
    auto keep_or = [&](int row, std::size_t maximum, std::string_view old, auto check) {
        for (;;) {
            box.cursor(row, kColumn);
            std::string typed = read_line(node, maximum);
            if (typed.empty()) return std::string(old);
            if (check(typed)) return typed;
        }
    };
    auto any = [](const std::string&) { return true; };
    entry.name.set_filling(keep_or(3, 30, entry.name.text(), any));
    entry.number.set_filling(keep_or(4, 15, entry.number.text(), any));
    entry.rate.set(keep_or(5, 5, entry.rate.text(), [](const std::string& t) { return is_line_rate(rate_of(t)); }));
    // Lower case is accepted and stored as upper case, so "e" becomes 'E'.
    std::string parity = keep_or(6, 1, old_parity, [](const std::string& t) {
        return t.size() == 1 && std::string_view("NOE").find(upper(t[0])) != std::string_view::npos;
    });
    entry.parity = parity.empty() ? entry.parity : upper(parity[0]);
    std::string data = keep_or(7, 1, old_data, [](const std::string& t) { return t == "7" || t == "8"; });
    // The check lets only "7" or "8" through, so subtracting '0' gives the number 7 or 8.
    if (!data.empty()) entry.data_bits = static_cast<std::uint16_t>(data[0] - '0');
    std::string stop = keep_or(8, 1, old_stop, [](const std::string& t) { return t == "1" || t == "2"; });
    if (!stop.empty()) entry.stop_bits = static_cast<std::uint16_t>(stop[0] - '0');
    // The directory reads the page again on its next pass, so without this write the edit would be
    // lost.
    session.book.write_page(node, session.page_index, session.page);
}

// Edits the header in the session field by field and then writes it to the book. Enter alone keeps
// a field, so a prefix or suffix can be replaced here but not emptied.
void terminal_parameters(TerminalSession& session, bool changing) {
    Node& node = session.node;
    formats::PhoneBookHeader& header = session.book.header;
    {
        Box box(node, 6, 4, 13, 75, changing ? "Change Parameters:" : "Enter New Parameters:");
        auto text_of = [](const auto& field) { return std::string(field.text()); };
        box.text(3, io::format_text("Terminal Modem Init String: %-35.35s", text_of(header.init).c_str()));
        box.text(4, io::format_text("Modem Dialing Prefix:       %-35.35s", text_of(header.prefix).c_str()));
        box.text(5, io::format_text("Modem Dialing Suffix:       %-35.35s", text_of(header.suffix).c_str()));
        box.text(6, io::format_text("Delay Time Between Redials: %3d Seconds", header.redial_delay));
        constexpr int kColumn = 28;
        constexpr std::size_t kLength = formats::PhoneBookHeader::kEditedLength;
        auto edit = [&](int row, auto& field) {
            box.cursor(row, kColumn);
            std::string typed = read_line(node, kLength);
            if (!typed.empty()) field.set(typed);
        };
        edit(3, header.init);
        edit(4, header.prefix);
        edit(5, header.suffix);
        box.cursor(6, kColumn);
        int delay = number_of(read_line(node, 3));
        // An empty or unreadable answer gives -1 and keeps the old delay. Three characters allow
        // at most 999 seconds, which fits the 16-bit field.
        if (delay >= 0) header.redial_delay = static_cast<std::uint16_t>(delay);
    }
    show(node, session.status(), "\r\nNew Parameters Stored.\r\n");
    session.book.write_header(node);
}

// Collects all four settings before it touches the line. Parity, data bits and stop bits fall back
// to N, 8 and 1 on Enter, the values the box shows, and not to the line's present ones.
void modem_parameters(TerminalSession& session) {
    Node& node = session.node;
    LineSettings wanted;
    {
        Box box(node, 7, 20, 13, 59, "Modem Parameters:");
        box.text(3, io::format_text("Modem Baud Rate:        %-5d", static_cast<int>(session.line.rate)));
        box.text(4, io::format_text("Modem Parity  (N,O,E):  %c", 'N'));
        box.text(5, io::format_text("Modem Data Bits (7,8):  %d", 8));
        box.text(6, io::format_text("Modem Stop Bits (1,2):  %d", 1));
        constexpr int kColumn = 24;
        auto ask_field = [&](int row, std::size_t maximum) {
            box.cursor(row, kColumn);
            std::string typed = read_line(node, maximum);
            for (char& c : typed) c = upper(c);
            return typed;
        };
        wanted.rate = rate_of(ask_field(3, 5));
        std::string parity = ask_field(4, 1);
        std::string data = ask_field(5, 1);
        std::string stop = ask_field(6, 1);
        wanted.parity = parity.empty() ? 'N' : parity[0];
        // Other characters give a number that the check below refuses: 'A' becomes 17.
        wanted.data_bits = data.empty() ? 8 : data[0] - '0';
        wanted.stop_bits = stop.empty() ? 1 : stop[0] - '0';
    }
    const bool valid = is_line_rate(wanted.rate) && (wanted.parity == 'N' || wanted.parity == 'O' || wanted.parity == 'E') &&
                       (wanted.data_bits == 7 || wanted.data_bits == 8) && (wanted.stop_bits == 1 || wanted.stop_bits == 2);
    // One bad field drops the whole input; the line and the current entry stay as they were.
    if (!valid) return;
    apply_line(session, wanted);
    // Starts from the current entry to keep its name and number, so a later redial uses the new
    // settings.
    formats::PhoneEntry entry = session.current_entry.value_or(formats::PhoneEntry{});
    entry.rate.set(std::to_string(wanted.rate));
    entry.parity = wanted.parity;
    entry.data_bits = static_cast<std::uint16_t>(wanted.data_bits);
    entry.stop_bits = static_cast<std::uint16_t>(wanted.stop_bits);
    session.current_entry = entry;
    show(node, session.status(), "\r\nModem Reset\r\n");
}

// Dials again and again until carrier comes or a key is waiting. Each attempt lasts up to the
// header's redial delay, during which the modem's answers are shown in the box. With carrier
// already up, nothing is dialed.
void redial(TerminalSession& session) {
    Node& node = session.node;
    if (!session.current_entry) {
        show(node, session.status(), "Nothing to Redial.\r\n");
        return;
    }
    const formats::PhoneEntry entry = *session.current_entry;
    const LineSettings settings = settings_of(entry);
    std::string name(entry.name.text()), phone(entry.number.text()), rate(entry.rate.text());
    bool aborted = false;
    {
        Box box(node, 8, 10, 15, 69, "Redial:");
        serial::com_purge_input(node);
        apply_line(session, settings);
        node.clock.sleep_ms(1000);
        std::string answer;
        for (int attempt = 1; !serial::com_carrier(node) && !aborted; ++attempt) {
            box.text(3, io::format_text("Dialing %15.15s:   %12.12s", name.c_str(), phone.c_str()));
            box.text(4, io::format_text("Baud Rate = %s (%d,%c,%d) Try# %d", rate.c_str(), settings.data_bits,
                                        settings.parity, settings.stop_bits, attempt));
            node.clock.sleep_ms(300);
            send_dial_string(session, phone);
            // The delay is kept in seconds and the clock counts milliseconds: 45 becomes 45000.
            const std::int64_t deadline = node.clock.monotonic_ms() + std::int64_t{session.book.header.redial_delay} * 1000;
            // The test stands at the end, so even a delay of 0 looks for a key and for carrier
            // once per attempt.
            do {
                console::console_poll(node);
                // The key is only noticed, not taken; it is removed after the box is closed.
                if (console::console_key_waiting(node)) {
                    aborted = true;
                    break;
                }
                std::uint8_t byte = 0;
                while (serial::com_receive_byte(node, byte)) {
                    // Line ends are skipped and other unprintable bytes become dots, so the
                    // modem's answers run together on one row. Only the last 50 characters are
                    // kept, which is what the row shows.
                    if (byte == '\r' || byte == '\n') continue;
                    answer.push_back(static_cast<char>(byte >= 0x20 && byte < 0x7F ? byte : '.'));
                    if (answer.size() > 50) answer.erase(0, answer.size() - 50);
                    box.text(6, io::format_text("%-50.50s", answer.c_str()));
                }
                if (serial::com_carrier(node)) break;
                // Waits at most 250 ms at a time, and never past the deadline, so a change of
                // carrier is noticed soon even when no byte arrives.
                core::wait_for_input(node, std::min(deadline, node.clock.monotonic_ms() + 250), core::WatchConsole::Yes);
            } while (node.clock.monotonic_ms() < deadline);
        }
    }
    if (!aborted) return;
    show(node, session.status(), "\rRedial Aborted!\r\n");
    // Removes the key that stopped the redial and any typed after it, otherwise the terminal loop
    // would take them as input.
    while (console::console_take_key(node)) {
    }
    // A modem that is still dialing gives up the call when it receives a character.
    serial::com_send_byte(node, '\r');
}

}  // namespace zq::terminal
