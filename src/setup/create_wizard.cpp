/*
 * Asks for the basic settings of a new configuration and writes them into the setup slots.
 * run_create_wizard has ask_once collect a complete Answers, shows it with show_summary and stores
 * it after a Y; another answer starts over with nothing kept. The slots are therefore untouched
 * until the summary is confirmed. The helpers return an empty result when the console has no more
 * keys, and this is passed up unchanged until it becomes Dialogue::KeysEnded.
 */
#include "setup/create_wizard.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/key_decoder.h"

namespace zq::setup {
namespace {

// The settings that belong to one serial port, kept as text because the slots store text.
struct PortChoice {
    const char* port;
    const char* address;
    const char* vector;
    const char* mask;
    const char* irq;
};
constexpr std::array kPorts{
    PortChoice{"1", "0x03f8", "0x0c", "0xef", "4"},
    PortChoice{"2", "0x02f8", "0x0b", "0xf7", "3"},
};
// Compared as text, so an answer has to match one of these exactly; 09600 is refused though 9600
// is valid.
constexpr std::array<std::string_view, 7> kBaudRates{"300", "1200", "2400", "4800", "9600", "19200", "38400"};

// Replaces only the first %s, so a %s inside the value itself is printed as it stands. A format
// without one comes back unchanged.
std::string formatted(const char* format, std::string_view value) {
    std::string text(format);
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// A line of 1..max_length characters; an empty answer rings and asks again.
std::optional<std::string> ask_text(SetupConsole& console, const char* prompt, std::size_t max_length) {
    for (;;) {
        console.print(prompt);
        auto answer = read_line(console, max_length);
        if (!answer) return std::nullopt;
        if (!answer->empty()) return answer;
        console.bell();
    }
}

// Waits for one key out of accepted; an empty accepted takes every key that yields a character.
// Other keys ring and the wait goes on without printing the prompt again.
std::optional<char> ask_key(SetupConsole& console, const char* prompt, std::string_view accepted) {
    console.print(prompt);
    for (;;) {
        const auto key = console.read_key();
        if (!key) return std::nullopt;
        const char character = key_character(*key);
        if (character != 0 && (accepted.empty() || accepted.find(character) != std::string_view::npos)) {
            // Only printable ASCII is echoed, so a control key that is accepted does not disturb
            // the screen.
            if (character >= ' ' && character < 127) console.print(std::string_view(&character, 1));
            return character;
        }
        console.bell();
    }
}

// False means the keys ended, not that a particular key was pressed.
bool any_key(SetupConsole& console) {
    console.print("\n\n   Press any key to continue...");
    return console.read_key().has_value();
}

struct Answers {
    std::string user_file;
    std::string node;
    // Points into kPorts, which lives as long as the program, so copying Answers is harmless.
    // While it is null, baud stays empty and neither is stored.
    const PortChoice* port = nullptr;   // null: non-standard, set on screen A
    std::string baud;
    std::string sysop;
    std::string board;
};

// Asks the questions once, in screen order. The numbers passed to ask_text and read_line are the
// longest answers taken, and a wrong answer repeats only its own question.
std::optional<Answers> ask_once(SetupConsole& console, std::string_view file_name) {
    Answers answers;
    console.clear();
    console.print(formatted("ZQBSETUP - Create new configuration file: %s\n\n", file_name));
    console.print("   The user file holds the record of every caller of the board. Give its name\n"
                  "   only; it is kept in the BBS operating path.\n");
    auto user_file = ask_text(console, "\n   User Filename (filename only): ", 12);
    if (!user_file) return std::nullopt;
    answers.user_file = *user_file;

    console.print("\n\n   Every copy of the board that shares these files needs a system number of\n"
                  "   its own, from 1 to 99.\n");
    for (;;) {
        auto node = ask_text(console, "\n   System Number: ", 3);
        if (!node) return std::nullopt;
        // The number serves only for the range check; the slot later receives the text as typed. 0
        // and 100 both ring and ask again.
        const std::int64_t number = read_field_number(*node);
        if (number >= 1 && number <= 99) {
            answers.node = *node;
            break;
        }
        console.bell();
    }

    console.print("\n\n   The board can set up the standard settings of the first two serial ports.\n"
                  "   Any other port needs its settings entered on setup screen A.\n");
    auto standard = ask_key(console, "\n   Will you be using COM1 or COM2 (Y/N)? ", "");
    if (!standard) return std::nullopt;
    // The question accepts any character, and everything except Y takes the path for another port.
    if (*standard == 'Y') {
        console.print("\n\n   COM1 uses I/O address 0x03f8, interrupt vector 0x0c, mask 0xef, IRQ 4.\n"
                      "   COM2 uses I/O address 0x02f8, interrupt vector 0x0b, mask 0xf7, IRQ 3.\n");
        auto port = ask_key(console, "\n   Select COM1 or COM2 (1/2): ", "12");
        if (!port) return std::nullopt;
        // Only 1 and 2 get through ask_key, so what is not 1 must be 2, the second entry.
        answers.port = &kPorts[*port == '1' ? 0 : 1];
        for (;;) {
            console.print("\nWhat is the maximum baud rate your modem can support? ");
            // Five characters are enough for the longest rates, 19200 and 38400. read_line is used
            // directly because an empty answer is not in the list and is refused with the other
            // wrong ones.
            auto baud = read_line(console, 5);
            if (!baud) return std::nullopt;
            if (std::find(kBaudRates.begin(), kBaudRates.end(), *baud) != kBaudRates.end()) {
                answers.baud = *baud;
                break;
            }
            console.print("\n\nValid baud rates are \"300\", \"1200\", \"2400\", \"4800\", \"9600\", \"19200\" "
                          "and \"38400\".\n");
            console.print("Please enter one of these values.\n");
            console.bell();
        }
    } else {
        // True because run_create_wizard skips the port and speed slots when no port was chosen,
        // which leaves them as they were.
        console.print("\n\n   The settings of COM2 stay in the file. Enter the settings of your port\n"
                      "   on setup screen A.");
        if (!any_key(console)) return std::nullopt;
    }

    auto sysop = ask_text(console, "\n   Please enter your name: ", 35);
    if (!sysop) return std::nullopt;
    answers.sysop = *sysop;
    auto board = ask_text(console, "\n   Please enter your BBS name: ", 35);
    if (!board) return std::nullopt;
    answers.board = *board;
    return answers;
}

// Reads the answers and changes nothing. A null port has no address, vector, mask or IRQ to show,
// so one line stands in for all of them.
void show_summary(SetupConsole& console, const Answers& answers) {
    console.clear();
    console.print("You've entered the following information for the parameters requested:\n\n");
    console.print(formatted("   User Filename:        %s\n", answers.user_file));
    console.print(formatted("   ZQ-BBS System Number: %s\n", answers.node));
    if (answers.port == nullptr) {
        console.print("   Com Port Number:      Non-Standard (Requires you change setup screen A)\n");
    } else {
        console.print(formatted("   Com Port:             %s\n", answers.port->port));
        console.print(formatted("   I/O Base Address:     %s\n", answers.port->address));
        console.print(formatted("   Interrupt Vector:     %s\n", answers.port->vector));
        console.print(formatted("   Interrupt Mask:       %s\n", answers.port->mask));
        console.print(formatted("   Intterupt Number:     %s\n", answers.port->irq));
    }
    console.print(formatted("   Sysop's Name:         %s\n", answers.sysop));
    console.print(formatted("   BBS Name:             %s\n", answers.board));
}

// Slots hold 36 characters; the answers are shorter already.
void store(SetupSlots& slots, std::uint16_t line, std::string_view value) {
    slots.at(line) = std::string(value.substr(0, kSlotLength));
}

}  // namespace

// Leaves the loop only by returning: Done after a confirmed round, KeysEnded as soon as a question
// gets no key.
Dialogue run_create_wizard(SetupConsole& console, SetupSlots& slots, std::string_view file_name) {
    for (;;) {
        auto answers = ask_once(console, file_name);
        if (!answers) return Dialogue::KeysEnded;
        show_summary(console, *answers);
        auto correct = ask_key(console, "\nAre these parameters correct (Y/N)? ", "");
        if (!correct) return Dialogue::KeysEnded;
        // As with the port question, a character other than Y counts as no, and all questions are
        // asked again from the first.
        if (*correct != 'Y') continue;

        store(slots, 53, answers->user_file);
        store(slots, 376, answers->node);
        // The six port lines are written together or not at all, so a chosen port never ends up
        // beside another port's address or speed.
        if (answers->port != nullptr) {
            store(slots, 36, answers->port->port);
            store(slots, 488, answers->port->address);
            store(slots, 369, answers->port->vector);
            store(slots, 114, answers->port->mask);
            store(slots, 78, answers->port->irq);
            store(slots, 38, answers->baud);
        }
        store(slots, 200, answers->sysop);
        store(slots, 65, answers->board);

        console.clear();
        console.print("   The paths on setup screen C name the directories the board keeps its files\n"
                      "   in. Set them to suit your system; after the file is written the directories\n"
                      "   that do not exist yet can be created for you.");
        // The answers are already in the slots here, so KeysEnded from this point does not mean
        // they are unchanged. The caller has to go by the result, not by the contents of the
        // slots.
        if (!any_key(console)) return Dialogue::KeysEnded;
        return Dialogue::Done;
    }
}

}  // namespace zq::setup
